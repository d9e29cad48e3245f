// The sink through which extraction reports each entry; the dialog implements it.
#pragma once

#include <string>

class InstallProgress {
public:
    // One more package entry has been reached.
    virtual void advance() = 0;
    // Replaces the status line.
    virtual void showStatus(const std::wstring& text) = 0;

protected:
    ~InstallProgress() = default;
};
