#pragma once
// How a text view shows a value's text: in its pretty-printed form, with lines wrapped at the
// view's edge, and with invisible characters, spaces and tab stops drawn. The value views of
// viewer windows and the event log's views offer all five; their windows answer them as
// properties of their own (DisplayOptionsWindow).

struct TextDisplayOptions {
    bool prettyPrint = true;
    bool wrapLines = false;
    bool showInvisibles = false;
    bool showSpaces = false;
    bool showTabStops = false;

    bool operator==(const TextDisplayOptions&) const = default;
};

// A view that shows text with the display options.
class TextDisplayOptionsView {
public:
    virtual ~TextDisplayOptionsView() = default;
    virtual TextDisplayOptions displayOptions() const = 0;
    // Takes the options that differ from the view's own.
    virtual void setDisplayOptions(const TextDisplayOptions& options) = 0;
};

// The options of a view that has a getter and a setter for each option.
template <class View>
TextDisplayOptions DisplayOptionsOf(const View& view)
{
    return {view.prettyPrint(), view.wrapLines(), view.showInvisibles(), view.showSpaces(), view.showTabStops()};
}

// Calls the view's setter of each option in which `options` differs from the view's own.
template <class View>
void ApplyDisplayOptions(View& view, const TextDisplayOptions& options)
{
    const TextDisplayOptions current = DisplayOptionsOf(view);
    if (options.prettyPrint != current.prettyPrint)
        view.setPrettyPrint(options.prettyPrint);
    if (options.wrapLines != current.wrapLines)
        view.setWrapLines(options.wrapLines);
    if (options.showInvisibles != current.showInvisibles)
        view.setShowInvisibles(options.showInvisibles);
    if (options.showSpaces != current.showSpaces)
        view.setShowSpaces(options.showSpaces);
    if (options.showTabStops != current.showTabStops)
        view.setShowTabStops(options.showTabStops);
}
