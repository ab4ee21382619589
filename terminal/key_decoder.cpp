#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "terminal/cp437.h"
#include "text/utf8.h"

namespace fdpt {

namespace {

constexpr std::uint8_t escapeByte = 0x1B;
constexpr std::size_t longestParameters = 16;

using keys::character;
using keys::extended;
constexpr Key unknownKey = keys::unknown;

// ---------------------------------------------------------------------------------------------
// The keys, as data.

// A key of the PC keyboard that a terminal sends as a sequence, with the scan code the PC gives
// it alone and with Shift, Ctrl or Alt; 0 where the PC has no such key (it is refused).
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};

// The grey editing keys: Shift leaves them as they are, and with Alt they have no meaning here.
constexpr PcKey editingKey(std::uint8_t plain, std::uint8_t ctrl) { return PcKey{plain, plain, ctrl, 0}; }
constexpr PcKey upKey = editingKey(scan::up, scan::ctrlUp);
constexpr PcKey downKey = editingKey(scan::down, scan::ctrlDown);
constexpr PcKey rightKey = editingKey(scan::right, scan::ctrlRight);
constexpr PcKey leftKey = editingKey(scan::left, scan::ctrlLeft);
constexpr PcKey homeKey = editingKey(scan::home, scan::ctrlHome);
constexpr PcKey endKey = editingKey(scan::end, scan::ctrlEnd);
constexpr PcKey insKey = editingKey(scan::ins, scan::ctrlIns);
constexpr PcKey delKey = editingKey(scan::del, scan::ctrlDel);
constexpr PcKey pageUpKey = editingKey(scan::pageUp, scan::ctrlPageUp);
constexpr PcKey pageDownKey = editingKey(scan::pageDown, scan::ctrlPageDown);

// F1 to F10 have consecutive scan codes in each of the four sets; F11 and F12 came later, F12
// one above F11.
constexpr std::array<PcKey, 12> functionKeys = [] {
  const auto set = [](std::uint8_t plain, std::uint8_t shift, std::uint8_t ctrl, std::uint8_t alt, int n) {
    const auto add = [n](std::uint8_t first) { return static_cast<std::uint8_t>(first + n); };
    return PcKey{add(plain), add(shift), add(ctrl), add(alt)};
  };
  std::array<PcKey, 12> keys{};
  for (int n = 0; n < 10; ++n)
    keys[static_cast<std::size_t>(n)] = set(scan::f1, scan::shiftF1, scan::ctrlF1, scan::altF1, n);
  for (int n = 0; n < 2; ++n)
    keys[static_cast<std::size_t>(10 + n)] = set(scan::f11, scan::shiftF11, scan::ctrlF11, scan::altF11, n);
  return keys;
}();
constexpr const PcKey* functionKey(int number) { return &functionKeys[static_cast<std::size_t>(number - 1)]; }

// Keys named by the final byte: "ESC [ A", "ESC [ 1 ; 5 A", "ESC O A", "ESC O 5 A".
struct FinalKey {
  char final;
  const PcKey* key;
};
constexpr FinalKey letterKeys[] = {
    {'A', &upKey},         {'B', &downKey},       {'C', &rightKey},      {'D', &leftKey},
    {'H', &homeKey},       {'F', &endKey},        {'P', functionKey(1)}, {'Q', functionKey(2)},
    {'R', functionKey(3)}, {'S', functionKey(4)},
};
// rxvt's lower-case arrows: Shift after ESC [, Ctrl after ESC O.
constexpr FinalKey rxvtArrowKeys[] = {{'a', &upKey}, {'b', &downKey}, {'c', &rightKey}, {'d', &leftKey}};
// The Linux console's F1 to F5: ESC [ [ A to E.
constexpr FinalKey linuxFunctionKeys[] = {{'A', functionKey(1)},
                                          {'B', functionKey(2)},
                                          {'C', functionKey(3)},
                                          {'D', functionKey(4)},
                                          {'E', functionKey(5)}};

// Keys named by a number: "ESC [ 3 ~", "ESC [ 3 ; 5 ~", and rxvt's "ESC [ 3 ^".
struct NumberedKey {
  int number;
  const PcKey* key;
};
constexpr NumberedKey numberedKeys[] = {
    {1, &homeKey},        {2, &insKey},          {3, &delKey},          {4, &endKey},
    {5, &pageUpKey},      {6, &pageDownKey},     {7, &homeKey},         {8, &endKey},
    {11, functionKey(1)}, {12, functionKey(2)},  {13, functionKey(3)},  {14, functionKey(4)},
    {15, functionKey(5)}, {17, functionKey(6)},  {18, functionKey(7)},  {19, functionKey(8)},
    {20, functionKey(9)}, {21, functionKey(10)}, {23, functionKey(11)}, {24, functionKey(12)},
};

struct Modifiers {
  bool shift = false;
  bool alt = false;  // Alt or Meta
  bool ctrl = false;
};

// The finals of numbered keys: xterm's "~" takes its modifiers from a parameter, rxvt's others
// stand for them.
struct NumberedFinal {
  char final;
  bool modifierParameter;
  Modifiers modifiers;
};
constexpr NumberedFinal numberedFinals[] = {
    {'~', true, {}},
    {'^', false, {false, false, true}},
    {'$', false, {true, false, false}},
    {'@', false, {true, false, true}},
};

// Keys that are one character, or a key with a code of its own, whatever modifier is sent.
struct CharacterKey {
  std::uint8_t byte;
  Key key;
};
// The numeric keypad in application mode: ESC O and a letter.
constexpr CharacterKey keypadKeys[] = {
    {'M', keys::enter},    {'j', character('*')}, {'k', character('+')}, {'l', character(',')},
    {'m', character('-')}, {'n', character('.')}, {'o', character('/')}, {'X', character('=')},
    {'p', character('0')}, {'q', character('1')}, {'r', character('2')}, {'s', character('3')},
    {'t', character('4')}, {'u', character('5')}, {'v', character('6')}, {'w', character('7')},
    {'x', character('8')}, {'y', character('9')},
};
// ESC [ and a final alone.
constexpr CharacterKey bareCsiKeys[] = {{'Z', keys::shiftTab}};
// Bytes outside any sequence that are keys of their own rather than their character.
constexpr CharacterKey controlByteKeys[] = {
    {0x00, keys::ctrlSpace}, {0x03, keys::ctrlC}, {0x08, keys::backspace},     {0x09, keys::tab},
    {0x0A, keys::ctrlJ},     {0x0D, keys::enter}, {0x7F, keys::ctrlBackspace},  // when Backspace sends ^H
};

// ---------------------------------------------------------------------------------------------
// Looking them up.

template <class Entry, std::size_t size, class Name, class Member>
const Entry* find(const Entry (&table)[size], Member member, Name name) {
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [&](const Entry& entry) { return entry.*member == name; });
  return found == std::end(table) ? nullptr : found;
}

Key withModifiers(const PcKey* key, Modifiers mods) {
  if (!key || (mods.alt && mods.ctrl)) return unknownKey;
  const std::uint8_t code = mods.alt     ? key->alt
                            : mods.ctrl  ? key->ctrl
                            : mods.shift ? key->shift
                                         : key->plain;
  return code == 0 ? unknownKey : extended(code);
}

template <std::size_t size>
Key keyByFinal(const FinalKey (&table)[size], std::uint8_t final, Modifiers mods) {
  const FinalKey* entry = find(table, &FinalKey::final, static_cast<char>(final));
  return entry ? withModifiers(entry->key, mods) : unknownKey;
}

template <std::size_t size>
std::optional<Key> characterKey(const CharacterKey (&table)[size], std::uint8_t byte) {
  const CharacterKey* entry = find(table, &CharacterKey::byte, byte);
  return entry ? std::optional<Key>(entry->key) : std::nullopt;
}

// xterm sends 1 + a bit mask (1 Shift, 2 Alt, 4 Ctrl, 8 Meta) as the modifier parameter.
Modifiers modifiersOf(int parameter) {
  if (parameter < 2) return {};
  const int bits = parameter - 1;
  return Modifiers{(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

// "1;5" -> {1, 5}; an empty field takes its default. Nothing when a byte is no digit or ';'
// (private markers, sub-parameters, intermediates): such sequences are no keys of ours.
std::optional<std::vector<int>> numbersOf(std::string_view parameters) {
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

// ESC O x, or with a modifier: ESC O 5 D (older xterm) or ESC O 1;5 D.
Key ss3Key(std::string_view parameters, const std::vector<int>& n, std::uint8_t final) {
  if (parameters.empty()) {
    if (const auto key = characterKey(keypadKeys, final)) return *key;
    if (find(rxvtArrowKeys, &FinalKey::final, static_cast<char>(final)))
      return keyByFinal(rxvtArrowKeys, final, Modifiers{false, false, true});
  }
  return keyByFinal(letterKeys, final, modifiersOf(n.size() >= 2 ? n[1] : n[0]));
}

// ESC [ ..., with at most a key number and a modifier.
Key csiKey(std::string_view parameters, const std::vector<int>& n, std::uint8_t final) {
  if (n.size() > 2) return unknownKey;
  const Modifiers sent = modifiersOf(n.size() == 2 ? n[1] : 0);
  if (const NumberedFinal* form = find(numberedFinals, &NumberedFinal::final, static_cast<char>(final))) {
    const NumberedKey* entry = find(numberedKeys, &NumberedKey::number, n[0]);
    return entry ? withModifiers(entry->key, form->modifierParameter ? sent : form->modifiers) : unknownKey;
  }
  if (parameters.empty()) {
    if (const auto key = characterKey(bareCsiKeys, final)) return *key;
    if (find(rxvtArrowKeys, &FinalKey::final, static_cast<char>(final)))
      return keyByFinal(rxvtArrowKeys, final, Modifiers{true, false, false});
  }
  // ESC [ P..S alone are no keys (ESC [ P is a terminal's answer form); with "1;m" they are F1..F4.
  if (final >= 'P' && final <= 'S' && n.size() < 2) return unknownKey;
  if (n[0] > 1) return unknownKey;
  return keyByFinal(letterKeys, final, sent);
}

bool isParameterByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

Key keyOfSequence(std::string_view afterEscape) {
  if (afterEscape.size() < 2 || (afterEscape[0] != '[' && afterEscape[0] != 'O')) return unknownKey;
  const auto final = static_cast<std::uint8_t>(afterEscape.back());
  if (!isFinalByte(final)) return unknownKey;
  if (afterEscape.substr(0, 2) == "[[")
    return afterEscape.size() == 3 ? keyByFinal(linuxFunctionKeys, final, {}) : unknownKey;
  const std::string_view parameters = afterEscape.substr(1, afterEscape.size() - 2);
  if (parameters.size() > longestParameters) return unknownKey;
  if (!std::all_of(parameters.begin(), parameters.end(),
                   [](char c) { return isParameterByte(static_cast<std::uint8_t>(c)); }))
    return unknownKey;
  const std::optional<std::vector<int>> numbers = numbersOf(parameters);
  if (!numbers) return unknownKey;
  return afterEscape[0] == 'O' ? ss3Key(parameters, *numbers, final) : csiKey(parameters, *numbers, final);
}

Key keyOfByte(std::uint8_t byte, std::uint8_t eraseCharacter) {
  if (byte == eraseCharacter) return keys::backspace;
  return characterKey(controlByteKeys, byte).value_or(character(byte));
}

DecodedKeys KeyDecoder::feed(std::uint8_t byte) {
  DecodedKeys keys;
  switch (state_) {
    case State::ground:
      feedGround(byte, keys);
      break;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = State::sequence;
        sequence_.assign(1, static_cast<char>(byte));
        tooLong_ = false;
      } else if (byte == escapeByte) {
        keys.push_back(keys::esc);  // Esc pressed twice; the second may start a sequence
      } else if (byte == keys::ctrlC.character) {
        // Esc and then Ctrl+C within the wait for a sequence: the break key is never refused.
        state_ = State::ground;
        keys.push_back(keys::esc);
        keys.push_back(keys::ctrlC);
      } else if (byte >= 0x80) {
        state_ = State::ground;
        startUtf8(byte, true, keys);
      } else {
        state_ = State::ground;
        keys.push_back(unknownKey);  // Alt and a key
      }
      break;
    case State::sequence:
      if (sequence_ == "[" && byte == '[') {
        state_ = State::linuxFunction;
        sequence_.push_back('[');
      } else if (isParameterByte(byte)) {
        if (sequence_.size() <= longestParameters)
          sequence_.push_back(static_cast<char>(byte));
        else
          tooLong_ = true;
      } else if (isFinalByte(byte)) {
        state_ = State::ground;
        sequence_.push_back(static_cast<char>(byte));
        keys.push_back(tooLong_ ? unknownKey : keyOfSequence(sequence_));
      } else {
        // A sequence broken off: what came so far is refused, the byte starts afresh.
        state_ = State::ground;
        keys.push_back(unknownKey);
        feedGround(byte, keys);
      }
      break;
    case State::linuxFunction:
      state_ = State::ground;
      if (isFinalByte(byte)) {
        sequence_.push_back(static_cast<char>(byte));
        keys.push_back(keyOfSequence(sequence_));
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

DecodedKeys KeyDecoder::flushPending() {
  DecodedKeys keys;
  if (state_ == State::escape)
    keys.push_back(keys::esc);
  else if (state_ != State::ground)
    keys.push_back(unknownKey);
  state_ = State::ground;
  return keys;
}

void KeyDecoder::feedGround(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == escapeByte) {
    state_ = State::escape;
  } else if (byte >= 0x80) {
    startUtf8(byte, false, keys);
  } else {
    keys.push_back(keyOfByte(byte, erase_));
  }
}

void KeyDecoder::startUtf8(std::uint8_t lead, bool withAlt, DecodedKeys& keys) {
  sequenceLength_ = utf8LengthOf(lead);
  if (sequenceLength_ < 2) {
    keys.push_back(unknownKey);  // no UTF-8 lead byte
    return;
  }
  continuationsLeft_ = sequenceLength_ - 1;
  codePoint_ = utf8LeadBits(lead, sequenceLength_);
  altCharacter_ = withAlt;
  state_ = State::utf8;
}

void KeyDecoder::feedUtf8(std::uint8_t byte, DecodedKeys& keys) {
  if (!isUtf8Continuation(byte)) {
    state_ = State::ground;
    keys.push_back(unknownKey);
    feedGround(byte, keys);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--continuationsLeft_ > 0) return;
  state_ = State::ground;
  const bool valid = isUtf8CodePoint(codePoint_, sequenceLength_);
  const std::optional<std::uint8_t> code = valid ? codeForCodePoint(codePoint_) : std::nullopt;
  keys.push_back(code && !altCharacter_ ? character(*code) : unknownKey);
}

std::vector<Key> decodeKeys(const std::string& bytes, std::uint8_t eraseCharacter) {
  KeyDecoder decoder(eraseCharacter);
  std::vector<Key> keys;
  for (char c : bytes) {
    const DecodedKeys more = decoder.feed(static_cast<std::uint8_t>(c));
    keys.insert(keys.end(), more.begin(), more.end());
  }
  const DecodedKeys rest = decoder.flushPending();
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

}  // namespace fdpt
