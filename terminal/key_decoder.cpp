#include "terminal/key_decoder.h"

#include <optional>

#include "terminal/cp437.h"

namespace fdpt {

namespace {

constexpr std::uint8_t escapeByte = 0x1B;
constexpr std::size_t longestParameters = 16;

using keys::extended;
constexpr Key unknownKey = keys::unknown;

// The keys a sequence can name, before its modifiers are applied.
enum class Named { up, down, right, left, home, end, ins, del, pageUp, pageDown, function };

struct Modifiers {
  bool shift = false;
  bool alt = false;  // Alt or Meta
  bool ctrl = false;
};

// xterm sends 1 + a bit mask (1 Shift, 2 Alt, 4 Ctrl, 8 Meta) as the modifier parameter.
Modifiers modifiersOf(int parameter) {
  if (parameter < 2) return {};
  const int bits = parameter - 1;
  return Modifiers{(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

// Scan codes of F1..F12 for one set of modifiers: F1..F10 are consecutive, F11 and F12 not.
Key functionKey(int number, Modifiers mods) {
  if (number < 1 || number > 12) return unknownKey;
  if (mods.alt && mods.ctrl) return unknownKey;
  if (number <= 10) {
    const int first = mods.alt ? scan::altF1 : mods.ctrl ? scan::ctrlF1 : mods.shift ? scan::shiftF1 : scan::f1;
    return extended(static_cast<std::uint8_t>(first + number - 1));
  }
  const int f11 = mods.alt ? scan::altF11 : mods.ctrl ? scan::ctrlF11 : mods.shift ? scan::shiftF11 : scan::f11;
  return extended(static_cast<std::uint8_t>(f11 + number - 11));
}

// The PC's grey editing keys. Shift leaves them as they are; Ctrl gives the codes below;
// with Alt they have no meaning here.
Key namedKey(Named named, Modifiers mods, int functionNumber = 0) {
  if (named == Named::function) return functionKey(functionNumber, mods);
  if (mods.alt) return unknownKey;
  struct Codes {
    std::uint8_t plain, ctrl;
  };
  static constexpr Codes codes[] = {
      {scan::up, scan::ctrlUp}, {scan::down, scan::ctrlDown}, {scan::right, scan::ctrlRight},
      {scan::left, scan::ctrlLeft}, {scan::home, scan::ctrlHome}, {scan::end, scan::ctrlEnd},
      {scan::ins, scan::ctrlIns}, {scan::del, scan::ctrlDel}, {scan::pageUp, scan::ctrlPageUp},
      {scan::pageDown, scan::ctrlPageDown},
  };
  const Codes& entry = codes[static_cast<int>(named)];
  return extended(mods.ctrl ? entry.ctrl : entry.plain);
}

// The numbered keys of "ESC [ n ~" (and the rxvt forms ending ^, $ and @).
std::optional<Key> tildeKey(int number, Modifiers mods) {
  switch (number) {
    case 1:
    case 7:
      return namedKey(Named::home, mods);
    case 2:
      return namedKey(Named::ins, mods);
    case 3:
      return namedKey(Named::del, mods);
    case 4:
    case 8:
      return namedKey(Named::end, mods);
    case 5:
      return namedKey(Named::pageUp, mods);
    case 6:
      return namedKey(Named::pageDown, mods);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return functionKey(number - 10, mods);
  if (number >= 17 && number <= 21) return functionKey(number - 11, mods);
  if (number == 23 || number == 24) return functionKey(number - 12, mods);
  return std::nullopt;
}

// The keys named by a final letter, in both the CSI and the SS3 forms.
std::optional<Key> letterKey(std::uint8_t final, Modifiers mods) {
  switch (final) {
    case 'A':
      return namedKey(Named::up, mods);
    case 'B':
      return namedKey(Named::down, mods);
    case 'C':
      return namedKey(Named::right, mods);
    case 'D':
      return namedKey(Named::left, mods);
    case 'H':
      return namedKey(Named::home, mods);
    case 'F':
      return namedKey(Named::end, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(final - 'P' + 1, mods);
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrows: Shift after ESC [, Ctrl after ESC O.
std::optional<Key> rxvtArrow(std::uint8_t final, Modifiers mods) {
  static constexpr Named arrows[] = {Named::up, Named::down, Named::right, Named::left};
  if (final < 'a' || final > 'd') return std::nullopt;
  return namedKey(arrows[final - 'a'], mods);
}

// The numeric keypad in application mode (ESC O p..y and the operators around them).
std::optional<Key> keypadKey(std::uint8_t final) {
  if (final == 'M') return keys::enter;
  if (final >= 'p' && final <= 'y') return keys::character(static_cast<std::uint8_t>('0' + (final - 'p')));
  switch (final) {
    case 'j':
      return keys::character('*');
    case 'k':
      return keys::character('+');
    case 'l':
      return keys::character(',');
    case 'm':
      return keys::character('-');
    case 'n':
      return keys::character('.');
    case 'o':
      return keys::character('/');
    case 'X':
      return keys::character('=');
    default:
      return std::nullopt;
  }
}

// "1;5" -> {1, 5}; an empty field takes its default. Nothing when a byte is no digit or ';'
// (private markers, sub-parameters, intermediates): such sequences are no keys of ours.
std::optional<std::vector<int>> numbersOf(const std::string& parameters) {
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (numbers.back() > 1000) return std::nullopt;
      numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

Key plainByte(std::uint8_t byte, std::uint8_t erase) {
  if (byte == erase || byte == 0x08) return keys::backspace;
  switch (byte) {
    case 0x00:
      return extended(scan::ctrlSpace);
    case 0x03:
      return keys::ctrlC;
    case 0x09:
      return keys::tab;
    case 0x0A:
      return keys::ctrlJ;
    case 0x0D:
      return keys::enter;
    case 0x7F:
      return keys::ctrlBackspace;  // when Backspace sends ^H
    default:
      return keys::character(byte);
  }
}

}  // namespace

std::vector<Key> KeyDecoder::feed(std::uint8_t byte) {
  std::vector<Key> keys;
  switch (state_) {
    case State::ground:
      feedGround(byte, keys);
      break;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = State::csi;
        ss3_ = byte == 'O';
        parameters_.clear();
        tooLong_ = false;
      } else if (byte == escapeByte) {
        keys.push_back(keys::esc);  // Esc pressed twice; the second may start a sequence
      } else if (byte >= 0x80) {
        state_ = State::ground;
        startUtf8(byte, true, keys);
      } else {
        state_ = State::ground;
        keys.push_back(unknownKey);  // Alt and a key
      }
      break;
    case State::csi:
      if (!ss3_ && parameters_.empty() && !tooLong_ && byte == '[') {
        state_ = State::linuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (parameters_.size() < longestParameters)
          parameters_.push_back(static_cast<char>(byte));
        else
          tooLong_ = true;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        keys.push_back(tooLong_ ? unknownKey : finishSequence(byte));
      } else {
        // A sequence broken off: what came so far is refused, the byte starts afresh.
        state_ = State::ground;
        keys.push_back(unknownKey);
        feedGround(byte, keys);
      }
      break;
    case State::linuxFunction:
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') {
        keys.push_back(functionKey(byte - 'A' + 1, {}));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        keys.push_back(unknownKey);
      } else {
        keys.push_back(unknownKey);
        feedGround(byte, keys);
      }
      break;
    case State::utf8:
      feedUtf8(byte, keys);
      break;
  }
  return keys;
}

std::vector<Key> KeyDecoder::flushPending() {
  std::vector<Key> keys;
  if (state_ == State::escape)
    keys.push_back(keys::esc);
  else if (state_ != State::ground)
    keys.push_back(unknownKey);
  state_ = State::ground;
  return keys;
}

void KeyDecoder::feedGround(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == escapeByte) {
    state_ = State::escape;
  } else if (byte >= 0x80) {
    startUtf8(byte, false, keys);
  } else {
    keys.push_back(plainByte(byte, erase_));
  }
}

void KeyDecoder::startUtf8(std::uint8_t lead, bool withAlt, std::vector<Key>& keys) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuationsLeft_ = 1;
    codePoint_ = lead & 0x1Fu;
    smallestCodePoint_ = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuationsLeft_ = 2;
    codePoint_ = lead & 0x0Fu;
    smallestCodePoint_ = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuationsLeft_ = 3;
    codePoint_ = lead & 0x07u;
    smallestCodePoint_ = 0x10000;
  } else {
    keys.push_back(unknownKey);  // no UTF-8 lead byte
    return;
  }
  altCharacter_ = withAlt;
  state_ = State::utf8;
}

void KeyDecoder::feedUtf8(std::uint8_t byte, std::vector<Key>& keys) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::ground;
    keys.push_back(unknownKey);
    feedGround(byte, keys);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--continuationsLeft_ > 0) return;
  state_ = State::ground;
  const bool valid = codePoint_ >= smallestCodePoint_ && codePoint_ <= 0x10FFFF &&
                     (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
  const std::optional<std::uint8_t> code = valid ? codeForCodePoint(codePoint_) : std::nullopt;
  keys.push_back(code && !altCharacter_ ? keys::character(*code) : unknownKey);
}

Key KeyDecoder::finishSequence(std::uint8_t final) const {
  const std::optional<std::vector<int>> numbers = numbersOf(parameters_);
  if (!numbers) return unknownKey;
  const std::vector<int>& n = *numbers;
  if (ss3_) {
    // ESC O x, or with a modifier: ESC O 5 D (older xterm) or ESC O 1;5 D.
    const Modifiers mods = modifiersOf(n.size() >= 2 ? n[1] : n[0]);
    if (parameters_.empty()) {
      if (const auto key = keypadKey(final)) return *key;
      if (const auto key = rxvtArrow(final, Modifiers{false, false, true})) return *key;
    }
    return letterKey(final, mods).value_or(unknownKey);
  }
  if (n.size() > 2) return unknownKey;
  const Modifiers mods = modifiersOf(n.size() == 2 ? n[1] : 0);
  switch (final) {
    case '~':
      return tildeKey(n[0], mods).value_or(unknownKey);
    case '^':
      return tildeKey(n[0], Modifiers{false, false, true}).value_or(unknownKey);
    case '$':
      return tildeKey(n[0], Modifiers{true, false, false}).value_or(unknownKey);
    case '@':
      return tildeKey(n[0], Modifiers{true, false, true}).value_or(unknownKey);
    case 'Z':
      return parameters_.empty() ? extended(scan::shiftTab) : unknownKey;
    default:
      break;
  }
  // CSI P..S alone are no keys (ESC [ P is a terminal's answer form); with "1;m" they are F1..F4.
  if (final >= 'P' && final <= 'S' && n.size() < 2) return unknownKey;
  if (const auto key = rxvtArrow(final, Modifiers{true, false, false}); key && parameters_.empty())
    return *key;
  if (n[0] > 1) return unknownKey;
  return letterKey(final, mods).value_or(unknownKey);
}

std::vector<Key> decodeKeys(const std::string& bytes, std::uint8_t eraseCharacter) {
  KeyDecoder decoder(eraseCharacter);
  std::vector<Key> keys;
  for (char c : bytes) {
    const std::vector<Key> more = decoder.feed(static_cast<std::uint8_t>(c));
    keys.insert(keys.end(), more.begin(), more.end());
  }
  const std::vector<Key> rest = decoder.flushPending();
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

}  // namespace fdpt
