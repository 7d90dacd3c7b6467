#pragma once
// How a view shows text: lines wrapped at the view's edge; invisible characters, spaces and tab
// stops drawn; line numbers beside the lines; a value's text pretty printed. The views hold the
// options as one value and hand it on whole: the kit's text view draws the wrapping and the
// marks, a script editor's pane adds the line numbers of its gutter, the value views and the
// event log add the pretty printing of what they show. An option a view does not offer keeps
// its default there and changes nothing. Windows answer the options of the view they show as
// properties of their own (DisplayOptionsWindow).

struct TextDisplayOptions {
    bool prettyPrint = true;
    bool wrapLines = false;
    bool showInvisibles = false;
    bool showSpaces = false;
    bool showTabStops = false;
    bool showLineNumbers = false;

    bool operator==(const TextDisplayOptions&) const = default;
};

// One option of the value, by its member: &TextDisplayOptions::showSpaces.
using TextDisplayOption = bool TextDisplayOptions::*;

// A view that shows text with the display options.
class TextDisplayOptionsView {
public:
    virtual ~TextDisplayOptionsView() = default;
    virtual TextDisplayOptions displayOptions() const = 0;
    // Takes the options that differ from the view's own.
    virtual void setDisplayOptions(const TextDisplayOptions& options) = 0;

    // One option set, or turned over, the others kept.
    void setDisplayOption(TextDisplayOption option, bool on)
    {
        TextDisplayOptions options = displayOptions();
        options.*option = on;
        setDisplayOptions(options);
    }
    void toggleDisplayOption(TextDisplayOption option) { setDisplayOption(option, !(displayOptions().*option)); }
};
