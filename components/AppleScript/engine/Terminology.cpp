/*
 * Stores terms and looks them up by name and by code. The add methods fold a name to a key, enter
 * it in a map where the first definition of a key stays, append to a list and raise longest_. The
 * find methods try map keys from the longest phrase down, bounded by longest_, while the lookups
 * by code scan the lists from the front, so the earliest entry with a code supplies its name.
 */
#include "engine/Terminology.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "engine/UnicodeText.h"

#include <algorithm>

namespace AppleScript {

namespace {

// The phrase as a map key: folded words joined by single spaces.
std::u16string KeyOf(std::u16string_view phrase)
{
    // Splitting and rejoining makes spelling variants meet: "With  Properties" becomes "with
    // properties". A blank phrase gives an empty key, and the add methods ignore a term whose key
    // is empty.
    std::u16string key;
    for (const auto& word : PhraseWords(phrase)) {
        if (!key.empty())
            key.push_back(u' ');
        key += word;
    }
    return key;
}

size_t WordCount(std::u16string_view key)
{
    size_t count = key.empty() ? 0 : 1;
    for (char16_t c : key)
        count += c == u' ';
    return count;
}

}  // namespace

std::vector<std::u16string> PhraseWords(std::u16string_view phrase)
{
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t c : phrase) {
        if (IsBlank(c) || IsLineEnd(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
        } else {
            word.push_back(FoldCase(c));
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::optional<FourCharCode> CodeFromText(std::u16string_view text)
{
    // Codes are Mac OS Roman bytes: "ƒscr" is 0xC4 followed by "scr".
    std::string bytes;
    if (text.size() != 4 || CarbonCore::EncodeText(text, kTextEncodingMacRoman, bytes) != noErr || bytes.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    // The first character ends up in the high byte, so "TxPd" gives 0x54785064. Without the cast a
    // signed char such as 0xC4 would sign-extend and overwrite the bytes already shifted up.
    for (char byte : bytes)
        code = (code << 8) | uint8_t(byte);
    return code;
}

const TermParameter* TermCommand::parameterByCode(FourCharCode code) const
{
    for (const auto& parameter : parameters)
        if (parameter.code == code)
            return &parameter;
    return nullptr;
}

void Terminology::noteLength(std::u16string_view key)
{
    longest_ = std::max(longest_, WordCount(key));
}

void Terminology::addClass(const std::u16string& name, std::u16string plural, FourCharCode code)
{
    auto key = KeyOf(name);
    if (key.empty())
        return;
    if (plural.empty())
        plural = name + u"s";
    // The list grows even if the name is already taken, so classFor can still find the later code.
    // The map holds an index because growth of the vector may move its elements; for the same
    // reason a pointer from findClass may not survive another addClass.
    classList_.push_back({name, plural, code});
    const size_t index = classList_.size() - 1;
    // The first definition of a name stands; later suites may only add.
    classes_.emplace(key, std::make_pair(index, false));
    noteLength(key);
    auto pluralKey = KeyOf(plural);
    // A plural that folds to the same key as the name is left out, so such a word is reported as
    // singular.
    if (!pluralKey.empty() && pluralKey != key) {
        classes_.emplace(pluralKey, std::make_pair(index, true));
        noteLength(pluralKey);
    }
}

void Terminology::addProperty(const std::u16string& name, FourCharCode code)
{
    auto key = KeyOf(name);
    if (key.empty())
        return;
    // A repeated name is kept out of the list too, so propertyName does not answer with a name
    // that findProperty resolves to another code.
    if (properties_.emplace(key, code).second)
        propertyList_.emplace_back(name, code);
    noteLength(key);
}

void Terminology::addEnumerator(const std::u16string& name, FourCharCode code)
{
    auto key = KeyOf(name);
    if (key.empty())
        return;
    if (enumerators_.emplace(key, code).second)
        enumeratorList_.emplace_back(name, code);
    noteLength(key);
}

void Terminology::addCommand(TermCommand command)
{
    auto key = KeyOf(command.name);
    if (key.empty())
        return;
    auto shared = std::make_shared<const TermCommand>(std::move(command));
    noteLength(key);
    for (const auto& parameter : shared->parameters)
        noteLength(KeyOf(parameter.name));
    if (commands_.emplace(key, shared).second)
        commandList_.push_back(std::move(shared));
}

template <typename Map>
auto Terminology::findLongest(const Map& map, const std::vector<std::u16string_view>& words, size_t limit,
    size_t& length) -> decltype(&map.begin()->second)
{
    const size_t most = std::min(limit, words.size());
    // With the words "text", "item", "of" and a limit of 2, "text item" is tried before "text". No
    // words means no pass, and stopping at 1 keeps the unsigned counter from wrapping. On a miss
    // length is left as it was.
    for (size_t n = most; n >= 1; --n) {
        std::u16string key;
        for (size_t i = 0; i < n; ++i) {
            if (i)
                key.push_back(u' ');
            key += words[i];
        }
        if (auto it = map.find(key); it != map.end()) {
            length = n;
            return &it->second;
        }
    }
    return nullptr;
}

const TermCommand* Terminology::findCommand(const std::vector<std::u16string_view>& words, size_t& length) const
{
    auto found = findLongest(commands_, words, longest_, length);
    return found ? found->get() : nullptr;
}

const TermClass* Terminology::findClass(const std::vector<std::u16string_view>& words, size_t& length, bool& plural) const
{
    auto found = findLongest(classes_, words, longest_, length);
    if (!found)
        return nullptr;
    plural = found->second;
    return &classList_[found->first];
}

std::optional<FourCharCode> Terminology::findProperty(const std::vector<std::u16string_view>& words, size_t& length) const
{
    auto found = findLongest(properties_, words, longest_, length);
    return found ? std::optional<FourCharCode>(*found) : std::nullopt;
}

std::optional<FourCharCode> Terminology::findEnumerator(const std::vector<std::u16string_view>& words, size_t& length) const
{
    auto found = findLongest(enumerators_, words, longest_, length);
    return found ? std::optional<FourCharCode>(*found) : std::nullopt;
}

const TermCommand* Terminology::commandFor(FourCharCode eventClass, FourCharCode eventID) const
{
    // A synonym that shares its codes with an earlier command is passed over here, so the name
    // added first is the one shown.
    for (const auto& command : commandList_)
        if (command->eventClass == eventClass && command->eventID == eventID)
            return command.get();
    return nullptr;
}

const TermClass* Terminology::classFor(FourCharCode code) const
{
    for (const auto& term : classList_)
        if (term.code == code)
            return &term;
    return nullptr;
}

std::u16string Terminology::propertyName(FourCharCode code) const
{
    for (const auto& [name, c] : propertyList_)
        if (c == code)
            return name;
    return {};
}

std::u16string Terminology::enumeratorName(FourCharCode code) const
{
    for (const auto& [name, c] : enumeratorList_)
        if (c == code)
            return name;
    return {};
}

}  // namespace AppleScript
