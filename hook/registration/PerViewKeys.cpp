#include "hook/registration/PerViewKeys.h"

#include <utility>

#include "common/AsciiText.h"

namespace registrar {

namespace {

// The entries named `name` along with their subtrees.
std::vector<ScriptEntry> entriesNamed(const std::vector<ScriptEntry>& entries, const wchar_t* name) {
    std::vector<ScriptEntry> kept;
    for (const ScriptEntry& entry : entries) {
        if (!entry.isValue && vontara::equalsIgnoringAsciiCase(entry.name, name)) kept.push_back(entry);
    }
    return kept;
}

// The keys named path[depth], path[depth + 1] ... nested, each cut down to the
// next name; the last one whole, and only chains that reach it.
std::vector<ScriptEntry> entriesAlong(const std::vector<ScriptEntry>& entries, const std::vector<const wchar_t*>& path,
                                      std::size_t depth = 0) {
    std::vector<ScriptEntry> named = entriesNamed(entries, path[depth]);
    if (depth + 1 == path.size()) return named;
    // A key on the way that leads to none of the path's end is not of the view.
    std::vector<ScriptEntry> kept;
    for (ScriptEntry& entry : named) {
        entry.children = entriesAlong(entry.children, path, depth + 1);
        if (!entry.children.empty()) kept.push_back(std::move(entry));
    }
    return kept;
}

// The entries without the keys named path[depth], path[depth + 1] ... nested:
// the last one goes whole, a key on the way stays when anything is left in it.
std::vector<ScriptEntry> entriesBesides(const std::vector<ScriptEntry>& entries,
                                        const std::vector<const wchar_t*>& path, std::size_t depth = 0) {
    std::vector<ScriptEntry> kept;
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue || !vontara::equalsIgnoringAsciiCase(entry.name, path[depth])) {
            kept.push_back(entry);
            continue;
        }
        if (depth + 1 == path.size()) continue;
        ScriptEntry rest = entry;
        rest.children = entriesBesides(entry.children, path, depth + 1);
        if (!rest.children.empty()) kept.push_back(std::move(rest));
    }
    return kept;
}

}  // namespace

Script perViewPart(const Script& script) {
    Script part;
    for (const ScriptBlock& block : script) {
        ScriptBlock kept{block.root, {}};
        switch (block.root) {
        case RootKey::ClassesRoot: kept.entries = entriesNamed(block.entries, L"CLSID"); break;
        case RootKey::CurrentUser: kept.entries = entriesAlong(block.entries, {L"Software", L"Classes", L"CLSID"}); break;
        case RootKey::LocalMachine: kept.entries = block.entries; break;
        default: break;
        }
        if (!kept.entries.empty()) part.push_back(std::move(kept));
    }
    return part;
}

Script sharedPart(const Script& script) {
    Script part;
    for (const ScriptBlock& block : script) {
        ScriptBlock kept{block.root, {}};
        switch (block.root) {
        case RootKey::ClassesRoot: kept.entries = entriesBesides(block.entries, {L"CLSID"}); break;
        case RootKey::CurrentUser:
            kept.entries = entriesBesides(block.entries, {L"Software", L"Classes", L"CLSID"});
            break;
        case RootKey::LocalMachine: break;
        default: kept.entries = block.entries; break;
        }
        if (!kept.entries.empty()) part.push_back(std::move(kept));
    }
    return part;
}

}  // namespace registrar
