#include "hook/registration/PerViewKeys.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/AsciiText.h"

namespace registrar {

namespace {

// Below a root, the chain of key names that leads to its class keys, and the
// group of whatever leaves the chain at each depth.
struct Chain {
    std::vector<const wchar_t*> names;
    std::vector<KeyGroup> offChain;  // one per name
};

const Chain& chainOf(RootKey root) {
    static const Chain classesRoot{{L"CLSID"}, {kScopeSharedKeys}};
    static const Chain currentUser{{L"Software", L"Classes", L"CLSID"}, {kCommonKeys, kCommonKeys, kScopeSharedKeys}};
    static const Chain none{{}, {}};
    return root == RootKey::ClassesRoot ? classesRoot : root == RootKey::CurrentUser ? currentUser : none;
}

// The group of a root's whole block, where it has no chain.
KeyGroup wholeBlockGroup(RootKey root) { return root == RootKey::LocalMachine ? kMachineViewKeys : kCommonKeys; }

// The entries at `depth` of the chain that belong to `groups`: an entry that
// leaves the chain goes whole by its group, one at the chain's end is a class
// key, one on the way is kept with those of its entries that belong.
std::vector<ScriptEntry> entriesOf(const std::vector<ScriptEntry>& entries, const Chain& chain, std::size_t depth,
                                   unsigned groups) {
    std::vector<ScriptEntry> kept;
    for (const ScriptEntry& entry : entries) {
        // A value never continues the chain, whatever its name.
        const bool onChain = !entry.isValue && vontara::equalsIgnoringAsciiCase(entry.name, chain.names[depth]);
        if (!onChain) {
            if ((groups & chain.offChain[depth]) != 0) kept.push_back(entry);
            continue;
        }
        if (depth + 1 == chain.names.size()) {
            if ((groups & kClassKeys) != 0) kept.push_back(entry);
            continue;
        }
        ScriptEntry part = entry;
        part.children = entriesOf(entry.children, chain, depth + 1, groups);
        if (!part.children.empty()) kept.push_back(std::move(part));
    }
    return kept;
}

}  // namespace

Script scriptPart(const Script& script, unsigned groups) {
    Script part;
    for (const ScriptBlock& block : script) {
        const Chain& chain = chainOf(block.root);
        ScriptBlock kept{block.root, {}};
        if (chain.names.empty()) {
            if ((groups & wholeBlockGroup(block.root)) != 0) kept.entries = block.entries;
        } else {
            kept.entries = entriesOf(block.entries, chain, 0, groups);
        }
        if (!kept.entries.empty()) part.push_back(std::move(kept));
    }
    return part;
}

}  // namespace registrar
