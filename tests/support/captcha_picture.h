#pragma once
#include <string>
#include <string_view>

// The fake marketplace's captcha: a PNG that shows its code, so a person trying the demo can read
// and type it. Letters and digits are drawn with a small bitmap font of our own (upper case as lower
// case, anything else as an empty box), centred, each glyph nudged up or down a little.
inline constexpr int kCaptchaWidth = 112;
inline constexpr int kCaptchaHeight = 40;

std::string captchaPicture(std::string_view code);
