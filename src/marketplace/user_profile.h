#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "util/shared.h"

// The logged-in seller as the open API describes them.
struct UserProfile {
  std::string nickname;
  std::string userName;
  std::string sex;
  std::string mobile;
  std::string userEmail;
  std::string avatarPath;     // address of the avatar picture
  std::string avatarPicture;  // its bytes
  std::string levelName;
  std::string shopLink;
  std::string brandname;
  std::string categoryList;  // the reply's array as its items joined by commas
  std::string userId;        // the part of shopLink after the base domain and "/"
};

// Replaced whole by loadUserProfile, so a reader on another thread never sees half a profile.
extern Shared<UserProfile> gUserProfile;

// Largest picture downloaded (avatars, list and shop pictures, the captcha): the transfer ends as
// soon as a picture grows past it, and the picture counts as none.
inline constexpr std::size_t kPictureCap = 2 * 1024 * 1024;

// Reads the profile out of the two open-API replies (GBK JSON texts). The avatar is not fetched.
UserProfile readUserProfile(std::string_view baseInfoReply, std::string_view shopInfoReply,
                            std::string_view baseDomain);

// GETs a picture address taken from a reply: http and https only, without the session cookies,
// at most `cap` bytes. Empty when the address is refused or the picture is too big.
std::string fetchPicture(std::string_view url, std::size_t cap = kPictureCap);
