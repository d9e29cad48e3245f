#include "hook/registration/UnregistrationPlan.h"

#include "hook/registration/PerViewKeys.h"

namespace registrar {

namespace {

// The order in which a remaining registration is preferred for the
// context-menu entry: lower first.
int menuPreference(const RemainingRegistration& registration) {
    return (registration.otherBitness ? 2 : 0) + (registration.perUser ? 1 : 0);
}

}  // namespace

UnregistrationPlan planUnregistration(bool perUser, const std::vector<RemainingRegistration>& remaining,
                                      bool oneLibraryForBothScopes) {
    bool sameScopeStays = false;    // then of the other bitness
    bool sameBitnessStays = false;  // then of the other scope
    bool menuNamesRemaining = false;
    for (const RemainingRegistration& other : remaining) {
        sameScopeStays = sameScopeStays || other.perUser == perUser;
        sameBitnessStays = sameBitnessStays || !other.otherBitness;
        menuNamesRemaining = menuNamesRemaining || other.namedByMenu;
    }

    UnregistrationPlan plan;
    plan.removedKeys = kClassKeys;
    if (!sameBitnessStays) plan.removedKeys |= kMachineViewKeys;
    if (sameScopeStays) {
        plan.rewriteScopeShared = true;
        plan.keepSharedInterfaceKeys = true;
        plan.removeAppId = false;
    } else {
        plan.removedKeys |= kScopeSharedKeys;
    }
    if (remaining.empty()) {
        plan.removedKeys |= kCommonKeys;
        plan.menu = MenuEntry::Remove;
    } else if (menuNamesRemaining) {
        plan.menu = MenuEntry::Keep;
    } else {
        plan.menu = MenuEntry::Repoint;
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            if (menuPreference(remaining[i]) < menuPreference(remaining[plan.menuTarget])) plan.menuTarget = i;
        }
    }
    plan.unregisterTypeLibrary = !(sameBitnessStays && oneLibraryForBothScopes);
    return plan;
}

}  // namespace registrar
