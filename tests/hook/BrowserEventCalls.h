// The browser's three events as the browser delivers them: IDispatch::Invoke
// with the published DISPID and argument layout (last parameter first).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace hook_testing {

// BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel).
// postData, when given, is the PostData argument as it stands; otherwise a
// reference to an empty VARIANT: a navigation that posts nothing.
HRESULT fireBeforeNavigate2(IDispatch* sink, const std::wstring& url, VARIANT_BOOL* cancel = nullptr,
                            const VARIANT* postData = nullptr);
// NavigateComplete2(pDisp, URL).
HRESULT fireNavigateComplete2(IDispatch* sink, const std::wstring& url);
// FileDownload(ActiveDocument, Cancel); cancel is what the browser passes and reads back.
HRESULT fireFileDownload(IDispatch* sink, VARIANT_BOOL* cancel);

// Any call with the arguments given as they are (for layouts that differ).
HRESULT invokeEvent(IDispatch* sink, DISPID member, VARIANT* arguments, UINT count);

}  // namespace hook_testing
