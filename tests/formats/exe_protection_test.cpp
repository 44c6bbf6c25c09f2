// The keys of protected recordings and the scrambling of their frame images,
// shared by the protection tool and the player: the values and texts against
// the rule worked out by hand, and the scrambling against the checker's own
// writing of the rule.
#include <gtest/gtest.h>

#include "ByteReader.h"
#include "ExeProtection.h"
#include "exe_checker.h"

TEST(ExeProtection, PasswordValuesAndKeyTexts) {
  std::string chinese20;
  for (int i = 0; i < 20; ++i) chinese20 += "\xC3\xDC";  // 密
  struct Case {
    std::string typed;
    int32_t value;
    std::string kept;
  } cases[] = {
      {"", 2005, ""},
      {"a", 2005 + 'a', "a"},
      // Weights 1, 2, 3, 4, 5, then 7: the sixth byte counts seven times.
      {"\x01\x01\x01\x01\x01\x01", 2005 + 1 + 2 + 3 + 4 + 5 + 7, "\x01\x01\x01\x01\x01\x01"},
      // Twenty-one bytes: the last is not kept and does not count.
      {std::string(21, '\x01'), 2005 + 1 + 2 + 3 + 4 + 5 + 7 + 8 + 9 + 10 + 11 + 13 + 14 + 15 + 16 + 17 + 19 + 20 + 21 +
                                    22 + 23,
       std::string(20, '\x01')},
      // Twenty Chinese characters are 40 bytes: ten of them are kept.
      {chinese20, 0, chinese20.substr(0, 20)},
      // A double-byte character across byte 20 is left out whole.
      {std::string(19, 'x') + "\xC3\xDC", 0, std::string(19, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.size());
    const std::string kept = cutPassword(c.typed);
    EXPECT_EQ(kept, c.kept);
    uint32_t v = 2005;
    for (std::size_t i = 0; i < kept.size(); ++i) v += uint32_t(uint8_t(kept[i])) * uint32_t(i + i / 5 + 1);
    if (c.value) {
      EXPECT_EQ(passwordValue(c.typed), c.value);
    }
    EXPECT_EQ(passwordValue(c.typed), int32_t(v));
    const KeyText k = passwordKeyText(c.typed);
    EXPECT_EQ(std::string(k.begin(), k.begin() + kept.size()), kept);
    for (std::size_t i = kept.size(); i < 21; ++i) EXPECT_EQ(k[i], 0) << i;
  }
  // An edit lock: 9999 + random mod 10000, its text in decimal.
  EXPECT_EQ(editLockKey(0), 9999);
  EXPECT_EQ(editLockKey(10000 + 9999), 19998);
  const KeyText k = editLockKeyText(12345);
  EXPECT_EQ(std::string(k.begin(), k.end()), std::string("12345") + std::string(16, '\0'));
}

TEST(ExeProtection, ScramblingFollowsTheRuleAndUndoesItself) {
  const KeyText key = passwordKeyText("secret-key-of-20byte");
  const Bytes keyText(key.begin(), key.end());
  auto pattern = [](std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + i / 7);
    return b;
  };
  struct Case {
    const char* what;
    Bytes image;
    bool changes;
  };
  Bytes level = pattern(20 + 10241);
  putI32(&level[0], -1);
  putI32(&level[4], -1);
  putI32(&level[16], 10241);
  Bytes levelSmall = level;
  putI32(&levelSmall[16], 10240);  // the payload counts, not the image
  const Case cases[] = {
      {"10,240 payload bytes stay", pattern(10240), false},
      {"10,241 are scrambled at 5,120", pattern(10241), true},
      {"a large one", pattern(300001), true},
      {"colour-level layout", level, true},
      {"colour-level payload of 10,240", levelSmall, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = c.image;
    ASSERT_TRUE(scrambleFrameImage(b, key));
    EXPECT_EQ(b, execheck::unscramble(c.image, keyText));
    EXPECT_EQ(b != c.image, c.changes);
    ASSERT_TRUE(scrambleFrameImage(b, key));
    EXPECT_EQ(b, c.image);
  }
  // The colour-level header stays clear; its payload length decides.
  Bytes b = level;
  ASSERT_TRUE(scrambleFrameImage(b, key));
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 20, level.begin()));
  EXPECT_NE(b[20 + 5120], level[20 + 5120]);
  // A payload longer than its image is refused and left alone.
  putI32(&b[16], 10242);
  const Bytes before = b;
  EXPECT_FALSE(scrambleFrameImage(b, key));
  EXPECT_EQ(b, before);
  Bytes shortHead(12, 0xFF);
  EXPECT_FALSE(scrambleFrameImage(shortHead, key));
}

TEST(ExeProtection, OneCharacterAndEditLockKeysUseOnlyTheirBytes) {
  // Key text byte 0 never takes part: a one-character password scrambles
  // with the image's own bytes alone, as an empty key does.
  Bytes image(12000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 5 + 1);
  Bytes a = image, none = image;
  ASSERT_TRUE(scrambleFrameImage(a, passwordKeyText("z")));
  ASSERT_TRUE(scrambleFrameImage(none, KeyText{}));
  EXPECT_EQ(a, none);
  // A four-digit edit lock reaches K[17] to K[19], that is key bytes 3 to 1.
  Bytes four = image;
  ASSERT_TRUE(scrambleFrameImage(four, editLockKeyText(9999)));
  for (int i = 0; i < 20; ++i) {
    const uint8_t k = i >= 17 ? uint8_t('9') : 0;
    EXPECT_EQ(four[6000 + i], uint8_t(image[6000 + i] ^ image[4 + i] ^ k)) << i;
  }
}
