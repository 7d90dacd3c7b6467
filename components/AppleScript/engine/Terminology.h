#pragma once
// The terms of an application, a scripting addition or the language itself: the words a script
// may use for classes, properties, commands (with their parameters) and constants, and the
// four-character codes they stand for in Apple events.
//
// Terms are matched by phrases of folded words ("with properties", "text item"), the longest
// phrase first, so that a multi-word term wins over the single word it begins with. Codes map
// back to names for showing references and events as source.

#include "CarbonCore/FourCharCode.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AppleScript {

struct TermParameter {
    std::u16string name;  // as the dictionary writes it ("with properties")
    FourCharCode code = 0;
    FourCharCode type = 0;  // 'bool' parameters may be written "with name" / "without name"
    bool optional = true;
};

struct TermCommand {
    std::u16string name;
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    bool hasDirect = false;
    bool directOptional = true;
    // Declared as an event: something the script is sent and answers with a handler in these
    // terms ("on opening folder f"), rather than a command it gives.
    bool isEvent = false;
    std::vector<TermParameter> parameters;

    const TermParameter* parameterByCode(FourCharCode code) const;
};

struct TermClass {
    std::u16string name;
    std::u16string plural;
    FourCharCode code = 0;
};

class Terminology {
public:
    explicit Terminology(std::u16string title = {}) : title_(std::move(title)) {}

    // The name of whoever the terms belong to ("TextPad"): what errors are prefixed with.
    const std::u16string& title() const { return title_; }

    void addClass(const std::u16string& name, std::u16string plural, FourCharCode code);
    void addProperty(const std::u16string& name, FourCharCode code);
    void addEnumerator(const std::u16string& name, FourCharCode code);
    void addCommand(TermCommand command);

    // Lookups by the folded words at the start of `words`; `length` receives the number of
    // words the matched term has. The longest term wins.
    const TermCommand* findCommand(const std::vector<std::u16string_view>& words, size_t& length) const;
    const TermClass* findClass(const std::vector<std::u16string_view>& words, size_t& length, bool& plural) const;
    std::optional<FourCharCode> findProperty(const std::vector<std::u16string_view>& words, size_t& length) const;
    std::optional<FourCharCode> findEnumerator(const std::vector<std::u16string_view>& words, size_t& length) const;
    // The longest number of words any term has: how far a caller needs to look ahead.
    size_t longestTerm() const { return longest_; }

    // Names by code; empty when the terms have none.
    const TermCommand* commandFor(FourCharCode eventClass, FourCharCode eventID) const;
    const TermClass* classFor(FourCharCode code) const;
    std::u16string propertyName(FourCharCode code) const;
    std::u16string enumeratorName(FourCharCode code) const;

    bool empty() const { return commands_.empty() && classes_.empty() && properties_.empty() && enumerators_.empty(); }

    // All commands, in the order they were added.
    const std::vector<std::shared_ptr<const TermCommand>>& commands() const { return commandList_; }
    const std::vector<TermClass>& classes() const { return classList_; }
    const std::vector<std::pair<std::u16string, FourCharCode>>& properties() const { return propertyList_; }
    const std::vector<std::pair<std::u16string, FourCharCode>>& enumerators() const { return enumeratorList_; }

private:
    void noteLength(std::u16string_view phrase);
    template <typename Map>
    static auto findLongest(const Map& map, const std::vector<std::u16string_view>& words, size_t limit, size_t& length)
        -> decltype(&map.begin()->second);

    std::u16string title_;
    size_t longest_ = 1;
    std::map<std::u16string, std::shared_ptr<const TermCommand>> commands_;
    std::map<std::u16string, std::pair<size_t, bool>> classes_;  // index into classList_, plural
    std::map<std::u16string, FourCharCode> properties_;
    std::map<std::u16string, FourCharCode> enumerators_;
    std::vector<std::shared_ptr<const TermCommand>> commandList_;
    std::vector<TermClass> classList_;
    std::vector<std::pair<std::u16string, FourCharCode>> propertyList_;
    std::vector<std::pair<std::u16string, FourCharCode>> enumeratorList_;
};

using TerminologyPtr = std::shared_ptr<const Terminology>;

// The language's own terms for talking to applications: the standard commands (get, set,
// count, exists, make, delete, duplicate, move, open, close, quit, launch, activate, run,
// reopen, print, save), the classes and properties every application shares (application,
// document, window, name, id, properties …) and the save options.
TerminologyPtr BuiltInApplicationTerms();

// The words of a phrase, folded.
std::vector<std::u16string> PhraseWords(std::u16string_view phrase);

// A four-character code from four characters of Mac OS Roman text ("TxPd"); nothing when the
// text is not four such characters.
std::optional<FourCharCode> CodeFromText(std::u16string_view text);

}  // namespace AppleScript
