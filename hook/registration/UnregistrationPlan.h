// What unregistering one DLL of the hook removes, and what it leaves to the
// registrations of the class that remain. A registration is a scope (the
// machine's classes or the current user's) and a bitness (the registry view);
// up to four exist side by side. Plain values in, plain values out.
#pragma once

#include <cstddef>
#include <vector>

namespace registrar {

// A registration other than the one being removed whose DLL still exists.
struct RemainingRegistration {
    bool perUser = false;       // in the current user's classes, else the machine's
    bool otherBitness = false;  // in the other registry view than the DLL being removed
    bool namedByMenu = false;   // the context-menu entry names its DLL
};

enum class MenuEntry {
    Remove,   // nothing remains
    Keep,     // it names a DLL that remains
    Repoint,  // written again for remaining[menuTarget]
};

struct UnregistrationPlan {
    unsigned removedKeys = 0;         // the KeyGroup bits of the class script to unregister
    bool rewriteScopeShared = false;  // the scope's ProgIDs are written again for its other bitness
    MenuEntry menu = MenuEntry::Remove;
    std::size_t menuTarget = 0;
    bool unregisterTypeLibrary = true;
    bool keepSharedInterfaceKeys = false;  // its interface keys stay for the other bitness
    bool removeAppId = true;
};

// `perUser`: the scope of the DLL being removed. `oneLibraryForBothScopes`: no per-user type-library registration of
// this bitness exists, so a registration of the same bitness in the other scope uses the machine-wide one (per-user
// registration functions missing, or, as under Wine, writing machine-wide).
//
// The class key always goes. The scope's ProgIDs, AppID and type-library
// interface keys stay while its other bitness stays; the browser-helper-object
// key of this view while the other scope's registration of this bitness stays;
// the context-menu entry while anything stays. Where it named the DLL removed,
// it is re-pointed: to the same bitness's DLL of the other scope first (most
// often the very same file, and the one a browser of that bitness loads), then
// to a machine-wide one before a per-user one (the machine's classes serve
// every process of the user, elevated ones too, which ignore the user's).
UnregistrationPlan planUnregistration(bool perUser, const std::vector<RemainingRegistration>& remaining,
                                      bool oneLibraryForBothScopes);

}  // namespace registrar
