#pragma once
// Windows only.

#include <windows.h>
// sddl.h needs the declarations of windows.h first.
#include <sddl.h>

#include <string>
#include <vector>

namespace tw::platform {

// The access list that this program's own files are made with: the user alone, as in the
// private folders (Wine makes such a file 0600 on the Unix side).
class UserOnlyAccess {
 public:
  UserOnlyAccess() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    char* sid = nullptr;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      const std::string sddl = std::string("D:P(A;;FA;;;") + sid + ")";
      ::LocalFree(sid);
      if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                  &sd_, nullptr))
        sd_ = nullptr;
    }
    ::CloseHandle(token);
  }
  ~UserOnlyAccess() {
    if (sd_) ::LocalFree(sd_);
  }
  UserOnlyAccess(const UserOnlyAccess&) = delete;
  UserOnlyAccess& operator=(const UserOnlyAccess&) = delete;
  // nullptr when the user cannot be told: the file then takes its folder's rules.
  SECURITY_ATTRIBUTES* attributes() {
    if (!sd_) return nullptr;
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), sd_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace tw::platform
