// What the built DLL carries: its export directory, the type library read back
// with LoadTypeLib and checked against the table it must match, the string,
// the version block and the manifest.
#include <gtest/gtest.h>

#include <exdisp.h>

#include <map>
#include <string>
#include <vector>

#include "hook/com/ComOwners.h"
#include "hook/HookIdentifiers.h"
#include "tests/support/ProcessRunner.h"
#include "common/ScopedWin.h"

namespace {

using testing_support::binPath;
using testing_support::kHookDllName;

// LIBID of stdole, the standard OLE Automation type library. describe() and the base-interface
// checks use it to tell a type borrowed from stdole from one the DLL's library defines itself.
const GUID kStdOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The browser's own library, which publishes DWebBrowserEvents2.
const GUID kBrowserLibrary = {0xEAB22AC0, 0x30C1, 0x11CF, {0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B}};

// Casts each wide character to one byte, so the text survives only if it is ASCII. Used for event
// names in trace output.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Name and help string of a type (index) or of the library (-1).
struct Documentation {
    std::wstring name;
    std::wstring help;
    bool hasHelpFile = false;
};

// Uses EXPECT because ASSERT needs a function that returns void, so a failed lookup is recorded
// and the test goes on. The help file counts as present as soon as the call hands back a non-null
// BSTR, even one of zero length.
Documentation documentationOf(ITypeLib* library, INT index) {
    ScopedBstr name, help, helpFile;
    DWORD context = 0;
    EXPECT_EQ(library->GetDocumentation(index, name.receive(), help.receive(), &context, helpFile.receive()), S_OK);
    return {name.text(), help.text(), helpFile.get() != nullptr};
}

// Passing MEMBERID_NIL asks for the type's own name instead of a member's, which is how
// referenceOf() names a type. The help text is written only when the caller passes a string for
// it.
std::wstring memberName(ITypeInfo* info, MEMBERID member, std::wstring* help = nullptr) {
    ScopedBstr name, doc;
    info->GetDocumentation(member, name.receive(), doc.receive(), nullptr, nullptr);
    if (help != nullptr) *help = doc.text();
    return name.text();
}

// The library that holds a referenced type, and the type's name.
struct Reference {
    // These defaults stay in place when the handle cannot be resolved, so a check against a real
    // library GUID then fails.
    GUID library = GUID_NULL;
    WORD major = 0;
    std::wstring name;
};

// An HREFTYPE has meaning only for the ITypeInfo that issued it, so both must come from the same
// type. The handle may lead into another library, and for that reason the containing library is
// asked of the target and not of info.
Reference referenceOf(ITypeInfo* info, HREFTYPE handle) {
    Reference reference;
    ComPtr<ITypeInfo> target;
    if (FAILED(info->GetRefTypeInfo(handle, target.receive()))) return reference;
    reference.name = memberName(target.get(), MEMBERID_NIL);
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (SUCCEEDED(target->GetContainingTypeLib(library.receive(), &index))) {
        // The TLIBATTR belongs to the library, so its values are copied out before ReleaseTLibAttr
        // gives it back.
        TLIBATTR* attributes = nullptr;
        library->GetLibAttr(&attributes);
        reference.library = attributes->guid;
        reference.major = attributes->wMajorVerNum;
        library->ReleaseTLibAttr(attributes);
    }
    return reference;
}

// A type descriptor as text, for comparisons: "ptr ptr void", "VARIANT", "GUID@stdole".
std::wstring describe(ITypeInfo* info, const TYPEDESC& type) {
    // Peels off one pointer level per call. A void** is VT_PTR, VT_PTR, VT_VOID (24) and comes out
    // as "ptr ptr vt24"; a pointer to the stdole GUID comes out as "ptr GUID@stdole".
    if (type.vt == VT_PTR) return L"ptr " + describe(info, *type.lptdesc);
    if (type.vt == VT_USERDEFINED) {
        const Reference reference = referenceOf(info, type.hreftype);
        // "@local" means any library other than stdole. The DLL's events and the browser's live in
        // different libraries, yet their own types get the same text and can be compared.
        return reference.name + (IsEqualGUID(reference.library, kStdOle) ? L"@stdole" : L"@local");
    }
    return L"vt" + std::to_wstring(type.vt);
}

// A copy of the TYPEATTR fields the tests need, so that no caller has to release the original.
// vtableSize is in bytes, not slots.
struct Attributes {
    TYPEKIND kind;
    WORD flags;
    GUID guid;
    WORD functions;
    WORD implemented;
    WORD vtableSize;
};

Attributes attributesOf(ITypeInfo* info) {
    TYPEATTR* raw = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&raw), S_OK);
    const Attributes attributes{raw->typekind, raw->wTypeFlags, raw->guid,
                                raw->cFuncs,   raw->cImplTypes, raw->cbSizeVft};
    info->ReleaseTypeAttr(raw);
    return attributes;
}

class HookTypeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // REGKIND_NONE loads the library from the DLL without registering it, so the tests leave
        // the registry alone. Google Test runs this before each test and skips the body if the
        // assertion fails.
        ASSERT_EQ(LoadTypeLibEx(binPath(kHookDllName).c_str(), REGKIND_NONE, library.receive()), S_OK);
    }

    ComPtr<ITypeInfo> type(UINT index) {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfo(index, info.receive()), S_OK);
        return info;
    }

    ComPtr<ITypeLib> library;
};

TEST_F(HookTypeLibrary, DescribesTheLibrary) {
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, LIBID_KemraWebHookLib));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0u);
    // A 64-bit process reads vtable offsets for its own pointer size.
    EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    EXPECT_EQ(attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);  // the loader adds that one
    library->ReleaseTLibAttr(attributes);

    const Documentation doc = documentationOf(library.get(), -1);
    EXPECT_EQ(doc.name, L"KemraWebHookLib");
    EXPECT_EQ(doc.help, L"Vontara Web Download Hook Library");
    EXPECT_FALSE(doc.hasHelpFile);
}

// The other tests fetch types by fixed index through type(0) to type(3), so they depend on the
// order checked here.
TEST_F(HookTypeLibrary, HoldsFourTypesInOrder) {
    ASSERT_EQ(library->GetTypeInfoCount(), 4u);
    const wchar_t* const names[] = {L"IKemraWebHook", L"KemraWebHook", L"DWebBrowserEvents2", L"IObjectWithSite"};
    const wchar_t* const helps[] = {L"Vontara Web Download Hook Interface", L"Vontara Web Download Hook",
                                    L"Web Browser Control events interface", L""};
    const GUID* const guids[] = {&IID_IKemraWebHook, &CLSID_KemraWebHook, &DIID_DWebBrowserEvents2,
                                 &IID_IObjectWithSite};
    // A dual interface is reported as TKIND_DISPATCH when fetched by index. Its TKIND_INTERFACE
    // side has to be asked for separately, as the next test does.
    const TYPEKIND kinds[] = {TKIND_DISPATCH, TKIND_COCLASS, TKIND_DISPATCH, TKIND_INTERFACE};
    for (UINT i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "type " << i);
        const Documentation doc = documentationOf(library.get(), static_cast<INT>(i));
        EXPECT_EQ(doc.name, names[i]);
        EXPECT_EQ(doc.help, helps[i]);
        const Attributes attributes = attributesOf(type(i).get());
        EXPECT_TRUE(IsEqualGUID(attributes.guid, *guids[i]));
        EXPECT_EQ(attributes.kind, kinds[i]);
    }
}

TEST_F(HookTypeLibrary, DeclaresTheDualInterfaceWithAddLinkInTheEighthSlot) {
    const ComPtr<ITypeInfo> dispatch = type(0);
    // The dispatch face hides the automation flag, the interface face carries all of 0x11C0.
    EXPECT_EQ(attributesOf(dispatch.get()).flags, TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE);
    HREFTYPE faceHandle = 0;
    // Index -1 is the special request for the other side of a dual interface. The handle it yields
    // leads to the vtable view, where slots and the real return type can be read.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &faceHandle), S_OK);
    ComPtr<ITypeInfo> face;
    ASSERT_EQ(dispatch->GetRefTypeInfo(faceHandle, face.receive()), S_OK);
    const Attributes attributes = attributesOf(face.get());
    EXPECT_EQ(attributes.kind, TKIND_INTERFACE);
    // 0x11C0 is dual 0x40, non-extensible 0x80, OLE automation 0x100 and dispatchable 0x1000 added
    // together.
    EXPECT_EQ(attributes.flags, 0x11C0);
    // Counts only the functions the interface adds itself; those inherited from IDispatch are not
    // included.
    EXPECT_EQ(attributes.functions, 1);
    // Three IUnknown slots, four from IDispatch and AddLink make eight: 64 bytes in a 64-bit
    // process, 32 in a 32-bit one.
    EXPECT_EQ(attributes.vtableSize, 8 * sizeof(void*));

    HREFTYPE baseHandle = 0;
    // For an interface, implemented type 0 is the interface it derives from.
    ASSERT_EQ(face->GetRefTypeOfImplType(0, &baseHandle), S_OK);
    const Reference base = referenceOf(face.get(), baseHandle);
    EXPECT_EQ(base.name, L"IDispatch");
    EXPECT_TRUE(IsEqualGUID(base.library, kStdOle));
    EXPECT_EQ(base.major, 2);

    FUNCDESC* function = nullptr;
    ASSERT_EQ(face->GetFuncDesc(0, &function), S_OK);
    EXPECT_EQ(function->memid, 1);
    EXPECT_EQ(function->oVft, 7 * static_cast<SHORT>(sizeof(void*)));  // after IUnknown and IDispatch
    EXPECT_EQ(function->invkind, INVOKE_FUNC);
    EXPECT_EQ(function->callconv, CC_STDCALL);
    EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
    // Has to stop the test on a mismatch, because the next lines read parameter 0 from the array.
    ASSERT_EQ(function->cParams, 1);
    EXPECT_EQ(function->lprgelemdescParam[0].tdesc.vt, VT_VARIANT);
    EXPECT_EQ(function->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
    std::wstring help;
    EXPECT_EQ(memberName(face.get(), 1, &help), L"AddLink");
    EXPECT_EQ(help, L"Send URL to Vontara.");
    BSTR names[2] = {};
    UINT count = 0;
    // GetNames puts the function name first and the parameter names after it, so a count of 2
    // means AddLink and its one parameter. The caller owns the returned BSTRs and frees them
    // below.
    ASSERT_EQ(face->GetNames(1, names, 2, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(names[1], L"oLink");
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    face->ReleaseFuncDesc(function);
}

TEST_F(HookTypeLibrary, ListsTheCoclassInterfacesInOrder) {
    const ComPtr<ITypeInfo> coclass = type(1);
    const Attributes attributes = attributesOf(coclass.get());
    EXPECT_EQ(attributes.flags, TYPEFLAG_FCANCREATE);
    ASSERT_EQ(attributes.implemented, 3);
    const wchar_t* const names[] = {L"IKemraWebHook", L"DWebBrowserEvents2", L"IObjectWithSite"};
    // Only the first interface is the default. The zero for DWebBrowserEvents2 also means it is
    // not marked as a source: the class declares that it implements these events, not that it
    // fires them.
    const INT flags[] = {IMPLTYPEFLAG_FDEFAULT, 0, 0};
    for (UINT i = 0; i < 3; ++i) {
        HREFTYPE handle = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &handle), S_OK);
        const Reference reference = referenceOf(coclass.get(), handle);
        EXPECT_EQ(reference.name, names[i]);
        // All three references must stay inside this library, so the browser events and
        // IObjectWithSite are its own copies and not links to another library.
        EXPECT_TRUE(IsEqualGUID(reference.library, LIBID_KemraWebHookLib));
        // Starts at a value that matches none of the expected flags, so an output left unwritten
        // cannot pass for 0.
        INT implFlags = -1;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &implFlags), S_OK);
        EXPECT_EQ(implFlags, flags[i]);
    }
}

// name, parameter names and parameter types of one function, as text.
struct Signature {
    std::wstring name;
    std::vector<std::wstring> parameters;
    bool operator==(const Signature& other) const { return name == other.name && parameters == other.parameters; }
};

// Keys the events by member id, so two libraries can be compared even if they list their functions
// in a different order. A function whose description cannot be read is left out, which then shows
// up as a missing id or a wrong count.
std::map<MEMBERID, Signature> eventsOf(ITypeInfo* events) {
    std::map<MEMBERID, Signature> signatures;
    const Attributes attributes = attributesOf(events);
    for (UINT i = 0; i < attributes.functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(events->GetFuncDesc(i, &function))) continue;
        if (function->funckind == FUNC_DISPATCH && function->memid > 0) {  // not IDispatch's own
            Signature signature;
            // Room for the function name and up to 15 parameter names; count tells how many were
            // filled in.
            BSTR names[16] = {};
            UINT count = 0;
            events->GetNames(function->memid, names, 16, &count);
            signature.name = count > 0 ? names[0] : L"";
            for (SHORT p = 0; p < function->cParams; ++p) {
                // The name of parameter p sits at p + 1, since entry 0 is the function; a
                // parameter without a name becomes "?". An input parameter x of type VT_DISPATCH
                // (9) gives "x vt9 1", where the final 1 is PARAMFLAG_FIN.
                signature.parameters.push_back((p + 1 < static_cast<SHORT>(count) ? names[p + 1] : L"?") +
                                               std::wstring(L" ") +
                                               describe(events, function->lprgelemdescParam[p].tdesc) + L" " +
                                               std::to_wstring(function->lprgelemdescParam[p].paramdesc.wParamFlags));
            }
            for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
            signatures[function->memid] = signature;
        }
        // Outside the filter, so that the descriptions of skipped functions are released too.
        events->ReleaseFuncDesc(function);
    }
    return signatures;
}

TEST_F(HookTypeLibrary, CopiesTheBrowserEventsAsPublished) {
    const ComPtr<ITypeInfo> events = type(2);
    EXPECT_EQ(attributesOf(events.get()).flags & TYPEFLAG_FHIDDEN, TYPEFLAG_FHIDDEN);
    const std::map<MEMBERID, Signature> ours = eventsOf(events.get());
    // Fixes the number of events, because the loop below walks only our own ids and would not
    // notice an event that we lack.
    ASSERT_EQ(ours.size(), 38u);
    EXPECT_EQ(ours.at(250).name, L"BeforeNavigate2");
    EXPECT_EQ(ours.at(252).name, L"NavigateComplete2");
    EXPECT_EQ(ours.at(270).name, L"FileDownload");

    // Every event as the browser's own library publishes it.
    ComPtr<ITypeLib> browser;
    // Finds version 1.1 through the registry, so this test needs the browser library registered on
    // the machine that runs it.
    ASSERT_EQ(LoadRegTypeLib(kBrowserLibrary, 1, 1, 0, browser.receive()), S_OK);
    ComPtr<ITypeInfo> published;
    ASSERT_EQ(browser->GetTypeInfoOfGuid(DIID_DWebBrowserEvents2, published.receive()), S_OK);
    const std::map<MEMBERID, Signature> theirs = eventsOf(published.get());
    for (const auto& [id, signature] : ours) {
        SCOPED_TRACE(narrow(signature.name));
        // Stops before theirs.at(id), which would throw for an id the browser does not publish.
        ASSERT_EQ(theirs.count(id), 1u);
        EXPECT_EQ(signature.name, theirs.at(id).name);
        EXPECT_EQ(signature.parameters, theirs.at(id).parameters);
    }
}

TEST_F(HookTypeLibrary, CopiesIObjectWithSiteWithStdoleGuid) {
    const ComPtr<ITypeInfo> site = type(3);
    const Attributes attributes = attributesOf(site.get());
    EXPECT_EQ(attributes.flags, 0);
    ASSERT_EQ(attributes.functions, 2);
    HREFTYPE baseHandle = 0;
    ASSERT_EQ(site->GetRefTypeOfImplType(0, &baseHandle), S_OK);
    const Reference base = referenceOf(site.get(), baseHandle);
    EXPECT_EQ(base.name, L"IUnknown");
    EXPECT_TRUE(IsEqualGUID(base.library, kStdOle));

    // Each row is the method name followed by its parameter types. vt13 is VT_UNKNOWN, which
    // already stands for an IUnknown pointer and so has no "ptr" in front; vt24 is VT_VOID.
    const std::vector<std::wstring> expected[] = {{L"SetSite", L"vt13"},
                                                  {L"GetSite", L"ptr GUID@stdole", L"ptr ptr vt24"}};
    for (UINT i = 0; i < 2; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(site->GetFuncDesc(i, &function), S_OK);
        // The methods follow the three IUnknown slots: offsets 24 and 32 in a 64-bit process, 12
        // and 16 in a 32-bit one.
        EXPECT_EQ(function->oVft, static_cast<SHORT>((3 + i) * sizeof(void*)));
        std::vector<std::wstring> actual = {memberName(site.get(), function->memid)};
        for (SHORT p = 0; p < function->cParams; ++p) {
            actual.push_back(describe(site.get(), function->lprgelemdescParam[p].tdesc));
        }
        EXPECT_EQ(actual, expected[i]);
        site->ReleaseFuncDesc(function);
    }
}

// --- the other resources and the exports ---------------------------------------

class HookResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.valid()); }

    // Returns an empty string when the resource is not found. The bytes are copied with their
    // explicit size, so zeros inside binary data do not cut them short.
    std::string resourceBytes(const wchar_t* type, WORD id, WORD language) {
        HRSRC found = FindResourceExW(module.get(), type, MAKEINTRESOURCEW(id), language);
        if (found == nullptr) return std::string();
        const void* data = LockResource(LoadResource(module.get(), found));
        return std::string(static_cast<const char*>(data), SizeofResource(module.get(), found));
    }

    // Mapping as a data file gives access to the resources without running DllMain or loading the
    // DLL's imports. The export test needs a real load instead.
    const vontara::ScopedLibrary module{
        LoadLibraryExW(binPath(kHookDllName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)};
};

TEST_F(HookResources, TypeLibraryIsResourceOneInUsEnglish) {
    EXPECT_FALSE(resourceBytes(L"TYPELIB", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)).empty());
}

TEST_F(HookResources, CarriesItsNameString) {
    wchar_t text[64] = {};
    // LoadStringW returns the length without the terminator: "KemraWebHook" has 12 characters. A
    // missing string would return 0.
    EXPECT_EQ(LoadStringW(module.get(), 100, text, 64), 12);
    EXPECT_STREQ(text, L"KemraWebHook");
}

TEST_F(HookResources, CarriesAManifestThatAsksForNothingMore) {
    // Type 24 is RT_MANIFEST.
    const std::string manifest = resourceBytes(MAKEINTRESOURCEW(24), 2, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Without a dependency element the manifest requests no side-by-side assembly.
    EXPECT_EQ(manifest.find("dependency"), std::string::npos);
}

TEST(HookVersion, NamesItsVersionsAndDescription) {
    const std::wstring path = binPath(kHookDllName);
    DWORD handle = 0;
    // The size call returns 0 on failure, which leaves the vector empty and trips the assertion
    // below.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // VerQueryValueW returns pointers into block, so fixed and description are valid only while
    // block lives and is not resized.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00050000u);
    wchar_t* description = nullptr;
    // The key joins language 0409, US English, with code page 04B0, which is 1200, Unicode.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&description), &size));
    EXPECT_STREQ(description, L"Vontara Web Download Hook");
}

// The text that the scripts' %CLSID% and registry paths use names the GUID
// that the code uses.
TEST(HookIdentifiers, TheClassTextNamesTheSameGuid) {
    // A GUID in braces takes 38 characters: 32 digits, 4 hyphens and 2 braces. The terminator
    // makes 39, and StringFromGUID2 counts it in its return value. The comparison below is
    // case-sensitive, so the constant must use the same upper-case form.
    wchar_t written[39] = {};
    ASSERT_EQ(StringFromGUID2(CLSID_KemraWebHook, written, 39), 39);
    EXPECT_STREQ(written, kHookClassIdText);
}

TEST(HookExports, NamesTheFileAndFiveEntryPoints) {
    // A normal load lays the sections out at their virtual addresses, so every RVA read below can
    // simply be added to the module base. It also runs the DLL's DllMain.
    const vontara::ScopedLibrary module(LoadLibraryW(binPath(kHookDllName).c_str()));
    ASSERT_TRUE(module.valid());
    const auto* base = reinterpret_cast<const BYTE*>(module.get());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const std::wstring name(kHookDllName);
    // The export directory stores the DLL's name itself, so renaming the file on disk would not
    // change this text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + exports->Name)), std::string(name.begin(), name.end()));
    std::vector<std::string> names;
    // An array of RVAs, each pointing to a zero-terminated name.
    const auto* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameTable[i]));
    // The PE name table is sorted, so the expected list is in alphabetical order. Comparing the
    // whole vector makes an additional named export fail as well as a missing one; exports by
    // ordinal alone do not appear in this table.
    EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall",
                                               "DllRegisterServer", "DllUnregisterServer"}));
}

}  // namespace
