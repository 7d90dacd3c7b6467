// The table of contents of AppleScript source: what the scanner lists (handlers, script
// objects, properties, globals, locals and loop variables, markers, the blocks that nest
// them), the location names, the visible names, the menu with its sorting, separators and
// current entry, and choosing an entry, on a real script model speaking AppleScript.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TOCModel.h"

#include "AppKit/MainMenu.h"
#include "Foundation/UserDefaults.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace scripttextviewtest;

namespace {

class TOCTest : public ScriptEditorTest {
protected:
    AppleScriptTOCModel* TOC()
    {
        auto* toc = dynamic_cast<AppleScriptTOCModel*>(model->tocModel());
        EXPECT_NE(toc, nullptr);
        return toc;
    }
    // "kind name/depth" of every listed kind (blocks left out), in table order.
    QStringList Listing()
    {
        static const char* const kinds[] = {"marker", "global", "script", "property", "handler", "local", "parameter"};
        AppleScriptTOCModel* toc = TOC();
        toc->Update(model->length());
        QStringList out;
        for (const auto& entry : toc->Entries())
            if (entry->kind <= TOCModel::kParameter)
                out << QStringLiteral("%1 %2/%3")
                           .arg(QLatin1String(kinds[entry->kind]), QString::fromStdU16String(entry->name))
                           .arg(entry->GetDepth());
        return out;
    }
    // The menu's titles, "-" for a separator.
    static QStringList Titles(QMenu& menu)
    {
        QStringList out;
        for (QAction* action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->property("entryTitle").toString());
        return out;
    }
};

}  // namespace

TEST_F(TOCTest, ScannerTable)
{
    struct Case {
        const char* what;
        const char* source;
        QStringList listing;
    } cases[] = {
        {"handlers in any case; on error opens none",
         "On run\n\tbeep\nend run\nto greet(who, how)\nend greet\ntry\n\tbeep\non error msg\n\tlog msg\nend try\n",
         {"handler run/0", "handler greet(who, how)/0"}},
        {"raw handler name", "on «event abcdefgh» x\nend\n", {"handler «event abcdefgh»/0"}},
        {"untitled script and handler", "script\nend script\non\nend\n",
         {"script untitled script/0", "handler untitled handler/0"}},
        {"script members nest", "script Inner\n\tproperty p : 1\n\ton run\n\tend run\nend script\n",
         {"script Inner/0", "property p/1", "handler run/1"}},
        {"globals, prop and property", "global a, b\nglobal\nprop p : 1\nproperty q : 2\n",
         {"global a/0", "global b/0", "property p/0", "property q/0"}},
        {"loop variables become locals of the handler once",
         "on f()\n\tlocal i\n\trepeat with i from 1 to 2\n\tend repeat\n\trepeat with j in {}\n\t\tif j then\n"
         "\t\t\trepeat with k from 1 to 2\n\t\t\tend repeat\n\t\tend if\n\tend repeat\nend f\n",
         {"handler f()/0", "local i/1", "local j/1", "local k/1"}},
        {"markers in line and block comments",
         "-- >> Setup <<\n# » Tail\n(* >>One*) beep -- >>Two\n-- text >> no\n--  >>   \n",
         {"marker Setup /0", "marker Tail/0", "marker One/0", "marker Two/0"}},
        {"one-line if and tell open no block; an if block nests",
         "if x then set y to 1\nif x then -- why\n\tglobal g\nend if\ntell app \"F\" to beep\nglobal h\n",
         {"global g/1", "global h/0"}},
        {"a stray end ends the scan", "beep\nend\non after\nend after\n", {}},
        {"strings and barred names hide keywords", "set s to \"\non x\"\nset |on y| to 1\non z\nend z\n",
         {"handler z/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setString(QString::fromUtf8(c.source));
        EXPECT_EQ(Listing(), c.listing);
    }
}

TEST_F(TOCTest, MalformedSourceGivesAPartialTable)
{
    const QString longLine = QStringLiteral("set x to \"") + QString(1 << 20, QLatin1Char('a')) + QStringLiteral("\"\n");
    const QString sources[] = {
        QStringLiteral("on f()\n\tbeep\n"),                    // unclosed handler
        QStringLiteral("on f()\n\tset s to \"abc\non g()\n"),  // unclosed string
        QStringLiteral("on f()\n(* (* (* never closed\n"),     // unclosed comments
        QString(5000, QLatin1Char('(')) + QString(5000, QLatin1Char('*')),
        QStringLiteral("repeat\n").repeated(3000),             // deep nesting
        longLine + QStringLiteral("on after\nend after\n"),
        QStringLiteral("-- >>\n-- <<\n# »\n"),                  // empty markers
        QStringLiteral("end\nend\n"),
    };
    for (const QString& source : sources) {
        model->setString(source);
        const QStringList listing = Listing();
        if (source.startsWith(QLatin1String("on f()"))) {
            EXPECT_EQ(listing.value(0), QStringLiteral("handler f()/0"));
        }
        if (source.startsWith(longLine)) {
            EXPECT_EQ(listing, QStringList{QStringLiteral("handler after/0")});
        }
    }
    // An unclosed handler ends one past where the scan stopped.
    model->setString(QStringLiteral("on f()\n\tbeep"));
    TOC()->Update(model->length());
    EXPECT_EQ(TOC()->Entries().front()->end, model->length() + 1);
}

TEST_F(TOCTest, LocationNamesFollowTheDotSyntaxPreference)
{
    model->setString(QStringLiteral("property p : 1\nscript s\n\ton h()\n\t\tbeep\n\tend h\nend script\nbeep\n"));
    const SInt32 inside = SInt32(model->sourceString().indexOf(QStringLiteral("beep")));
    QImage icon;
    EXPECT_EQ(model->locationName(inside, &icon), QStringLiteral("on s's h()"));
    EXPECT_FALSE(icon.isNull());
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefEditorTOCUsesDotSyntax"), false);
    EXPECT_EQ(model->locationName(inside), QStringLiteral("on h() of s"));
    defaults.removeObjectForKey(QStringLiteral("PrefEditorTOCUsesDotSyntax"));
    EXPECT_EQ(model->locationName(2), QStringLiteral("property p"));
    EXPECT_EQ(model->locationName(SInt32(model->sourceString().lastIndexOf(QStringLiteral("beep")))), QString());
    // Edits are seen at the next question.
    model->replaceCharacters({0, 0}, QStringLiteral("on top()\nend top\n"));
    EXPECT_EQ(model->locationName(3), QStringLiteral("on top()"));
}

TEST_F(TOCTest, VisibleEntriesAtAnOffset)
{
    model->setString(QStringLiteral("global g\nlocal early\non h(x)\n\tlocal inner\n\tbeep\nend h\nlocal late\n"));
    auto names = [&](SInt32 offset) {
        std::vector<const TOCModel::TOCEntry*> list;
        TOC()->GetVisibleEntries(offset, list);
        QStringList out;
        for (const auto* entry : list)
            out << QString::fromStdU16String(entry->name);
        return out;
    };
    const QString& text = model->sourceString();
    const SInt32 inHandler = SInt32(text.indexOf(QStringLiteral("beep")));
    EXPECT_EQ(names(inHandler), (QStringList{QStringLiteral("g"), QStringLiteral("early"), QStringLiteral("h(x)"),
                                             QStringLiteral("inner")}));
    // Before a top-level local's declaration it is not visible.
    EXPECT_FALSE(names(SInt32(text.indexOf(QStringLiteral("local early")))).contains(QStringLiteral("early")));
}

TEST_F(TOCTest, MenuSortingSeparatorsAndCurrentEntry)
{
    model->setString(QStringLiteral("-- >>Zeta<<\nglobal g\non beta()\nend beta\nscript Obj\n\ton inner()\n\t\tbeep\n"
                                    "\tend inner\nend script\non Alpha()\nend Alpha\n-- >>alpha<<\nproperty p : 1\n"));
    const SInt32 inInner = SInt32(model->sourceString().indexOf(QStringLiteral("beep")));
    QObject target;
    {
        QMenu menu;
        AppKit::MenuItem* current = TOC()->BuildMenu(&menu, inInner, QStringLiteral("_doTOCSelection:"), &target, false);
        EXPECT_EQ(Titles(menu), (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("-"),
                                             QStringLiteral("script Obj"), QStringLiteral("on inner()"), QStringLiteral("-"),
                                             QStringLiteral("on Alpha()"), QStringLiteral("on beta()")}));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->property("entryTitle").toString(), QStringLiteral("on inner()"));
        EXPECT_EQ(current->property("indentationLevel").toInt(), 1);
        EXPECT_EQ(current->state(), AppKit::OnState);
        EXPECT_EQ(current->action(), QStringLiteral("_doTOCSelection:"));
        EXPECT_EQ(current->target(), &target);
    }
    {
        // Show all adds globals and properties; sorting off keeps source order without separators.
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorSortTOC"), false);
        QMenu menu;
        TOC()->BuildMenu(&menu, 0, QStringLiteral("_doTOCSelection:"), &target, true);
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefEditorSortTOC"));
        EXPECT_EQ(Titles(menu),
                  (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("-"), QStringLiteral("global g"),
                               QStringLiteral("on beta()"), QStringLiteral("script Obj"), QStringLiteral("on inner()"),
                               QStringLiteral("on Alpha()"), QStringLiteral("property p")}));
    }
    {
        // An empty table gives one disabled item.
        model->setString(QStringLiteral("beep\n"));
        QMenu menu;
        EXPECT_EQ(TOC()->BuildMenu(&menu, 0, QStringLiteral("_doTOCSelection:"), &target, true), nullptr);
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_FALSE(menu.actions().front()->isEnabled());
    }
}

TEST_F(TOCTest, ChoosingAnEntrySelectsItsNameAndAStaleItemNothing)
{
    model->setString(QStringLiteral("-- >>Setup<<\nproperty speed : 2\non greet(who)\n\tbeep\nend greet\n"));
    TLOSAScriptTextView textView(model.get());
    QMenu menu;
    TOC()->BuildMenu(&menu, 0, QStringLiteral("_doTOCSelection:"), &textView, true);
    auto select = [&](const QString& title) {
        for (QAction* action : menu.actions())
            if (action->property("entryTitle").toString() == title)
                TOC()->SelectEntry(static_cast<AppKit::MenuItem*>(action)->representedObject(), &textView);
        return textView.selectedString();
    };
    EXPECT_EQ(select(QStringLiteral("Setup")), QStringLiteral("Setup"));
    EXPECT_EQ(select(QStringLiteral("property speed")), QStringLiteral("speed"));
    EXPECT_EQ(select(QStringLiteral("on greet(who)")), QStringLiteral("greet(who)"));

    // After an edit the table is rescanned: the old items name entries that are gone.
    model->replaceCharacters({0, 0}, QStringLiteral("beep\n"));
    TOC()->Update(model->length());
    textView.setSelectedRange({0, 0});
    EXPECT_EQ(select(QStringLiteral("on greet(who)")), QString());
}
