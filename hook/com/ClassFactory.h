// The class object of one class, which makes its objects through the
// class's create function.
#pragma once

#include <windows.h>
#include <objbase.h>

// Makes an object of a class, aggregated into outer unless it is null, and
// hands out iid.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

// Creates the class object of the class that `create` makes and hands out
// iid. Its reference count going from 1 to 2 takes a module lock and going
// back from 2 to 1 releases it, so the class table's own reference does not
// keep the module loaded.
HRESULT createClassObject(CreateFunction create, REFIID iid, void** out);
