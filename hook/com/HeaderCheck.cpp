// Every header of the COM layer, compiled with the layer's own include
// folder only: a header that reaches into the hook fails the build here,
// not just when a .cpp of this folder includes it.
#include "ClassFactory.h"
#include "ComModule.h"
#include "ComObject.h"
#include "ComOwners.h"
#include "CriticalSection.h"
#include "InterfaceTable.h"
#include "SiteHolder.h"
#include "TypeInfoHolder.h"
