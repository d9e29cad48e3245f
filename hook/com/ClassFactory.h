// The class object of the hook class.
#pragma once

#include <windows.h>
#include <objbase.h>

// Creates the class object and hands out iid. Its reference count going from
// 1 to 2 takes a module lock and going back from 2 to 1 releases it, so the
// class table's own reference does not keep the module loaded.
HRESULT createHookClassObject(REFIID iid, void** out);
