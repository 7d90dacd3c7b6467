#pragma once
// The editor component alone, set up as a script pane has it.

#include <Qsci/qsciscintilla.h>

namespace bench {

// Turns off the component's notices of text changes, as a script pane has them while no
// assistive technology listens: each one counts the characters from the start of the text.
inline void QuietTextChangeNotices(QsciScintilla& view)
{
    using B = QsciScintillaBase;
    view.SendScintilla(B::SCI_SETMODEVENTMASK,
                       long(B::SC_MODEVENTMASKALL
                            & ~(B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT | B::SC_PERFORMED_USER | B::SC_PERFORMED_UNDO
                                | B::SC_PERFORMED_REDO | B::SC_MULTISTEPUNDOREDO | B::SC_LASTSTEPINUNDOREDO
                                | B::SC_MULTILINEUNDOREDO | B::SC_STARTACTION | B::SC_MOD_BEFOREINSERT
                                | B::SC_MOD_BEFOREDELETE | B::SC_MOD_INSERTCHECK)));
}

// Shows the component at a script pane's size, holding `text`, its notices quiet.
inline void ShowHolding(QsciScintilla& view, const QString& text)
{
    view.setUtf8(true);
    QuietTextChangeNotices(view);
    view.resize(800, 600);
    view.show();
    view.setText(text);
}

}  // namespace bench
