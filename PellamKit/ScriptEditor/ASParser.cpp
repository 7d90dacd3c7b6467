/*
 * Checks a script in one forward pass by recursive descent, with one current token and no backing
 * up. Parse opens the outermost scope and reads block after block; Statement chooses a branch by
 * the first keyword of a line, and compound statements come back to Statements through Body.
 * Expression and Target turn names into reads and assignments on the current Scope, whose records
 * keep the first position of each event. When a scope closes, ReportUnused goes through those
 * records. The parsing methods share mTokens, which is set only while Parse runs, and diagnostics
 * are appended in the order they are found, not by position.
 */
#include "ASParser.h"

#include "ASTokenizer.h"

#include <QStringList>

#include <algorithm>

namespace {

// The language keywords that an expression takes as its own; any other keyword ends it.
bool BelongsToExpression(const QString& word)
{
    // The comparison is case-sensitive, so the caller must pass the word in lower case. Having
    // "end" here does not hide the end of a block: Statement takes that word first when it begins
    // a line.
    static const QStringList words{QStringLiteral("of"),    QStringLiteral("is"),        QStringLiteral("contains"),
                                   QStringLiteral("not"),   QStringLiteral("begins"),    QStringLiteral("beginning"),
                                   QStringLiteral("ends"),  QStringLiteral("end")};
    return words.contains(word);
}

void Report(std::vector<ASParser::Error>* errors, int32_t kind, const QString& name, int32_t position)
{
    if (errors)
        errors->push_back({kind, name, position});
}

}  // namespace

// --- Scopes ---------------------------------------------------------------------------------

ASParser::IdentRec* ASParser::Scope::FindIdent(const QString& name)
{
    // The innermost record wins, and names match as written, case included. The returned pointer
    // stays valid while names are added, since std::map does not move its nodes.
    for (Scope* scope = this; scope; scope = scope->parent) {
        auto found = scope->idents.find(name);
        if (found != scope->idents.end())
            return &found->second;
    }
    return nullptr;
}

// Looks in this scope alone, so a name that also exists in an enclosing scope is shadowed without
// a diagnostic. A repeated declaration keeps the first position and the assignment and use marks.
ASParser::IdentRec& ASParser::Scope::Declare(const QString& name, int32_t position)
{
    IdentRec& rec = idents[name];
    if (rec.declaredAt == -1)
        rec.declaredAt = position;
    else
        Report(errors, kDeclaredTwice, name, position);
    return rec;
}

// A read is judged by what the parse has seen so far. For a name assigned in an "if" body at 0.5,
// another read at 0.5 passes, but one after the "if" at 1 gives kMayNotBeInitialized, because 1 >
// 0.5.
void ASParser::Scope::AccessVariable(const QString& name, int32_t position, float certainty)
{
    IdentRec* rec = FindIdent(name);
    if (!rec)
        rec = &idents[name];
    if (rec->declaredAt != -1) {
        if (rec->assignedAt == -1)
            Report(errors, kNotInitialized, name, position);
        else if (certainty > rec->initialized)
            Report(errors, kMayNotBeInitialized, name, position);
    } else {
        // Declared here so that it is reported once.
        Report(errors, kNotDeclared, name, position);
        // Declaring does not assign: a second read of the same undeclared name no longer gives
        // kNotDeclared but kNotInitialized.
        rec = &Declare(name, position);
    }
    // The first read is enough, since ReportUnused only asks whether there was one.
    if (rec->usedAt == -1)
        rec->usedAt = position;
}

void ASParser::Scope::AssignVariable(const QString& name, int32_t position, float certainty)
{
    IdentRec* rec = FindIdent(name);
    if (!rec)
        rec = &idents[name];
    if (rec->declaredAt == -1) {
        Report(errors, kNotDeclared, name, position);
        rec = &Declare(name, position);
    }
    if (rec->assignedAt == -1)
        rec->assignedAt = position;
    // Certainty can only rise: an assignment at 0.5 after one at 1 leaves 1. Assignments in
    // different branches are not added up, so 0.5 and 0.25 leave 0.5.
    rec->initialized = std::max(rec->initialized, certainty);
}

// --- Messages -------------------------------------------------------------------------------

QString ASParser::ErrorText(const Error& error)
{
    switch (error.kind) {
    case kDeclaredTwice:
        return QStringLiteral("Variable '%1' declared more than once").arg(error.name);
    case kNotDeclared:
        return QStringLiteral("Variable '%1' has not been declared (local/global/property)").arg(error.name);
    case kNotInitialized:
        return QStringLiteral("The value of '%1' has not been initialized").arg(error.name);
    case kMayNotBeInitialized:
        return QStringLiteral("The value of '%1' may not have been initialized").arg(error.name);
    case kUnusedVariable:
        return QStringLiteral("Variable '%1' is not used").arg(error.name);
    case kUnusedParameter:
        return QStringLiteral("Parameter '%1' is not used").arg(error.name);
    case kUnusedAssignment:
        return QStringLiteral("The value assigned to '%1' is never used").arg(error.name);
    case kUnreachableCode:
        return QStringLiteral("Unreachable code");
    case kResultUsed:
        return QStringLiteral("AppleScript's result property has been used");
    // The kind is a plain integer, so values outside ErrorKind can arrive here.
    default:
        return QStringLiteral("Unknown static analysis error");
    }
}

// --- Tokens ---------------------------------------------------------------------------------

ASParser::~ASParser() = default;

void ASParser::Add(int32_t kind, const QString& name, int32_t position)
{
    errors.push_back({kind, name, position});
}

// Stays put at the end of the text, so callers may skip a fixed number of tokens without checking
// for a script that breaks off.
void ASParser::Next()
{
    if (mTokens->kind() != ASTokenizer::kEndOfText)
        mTokens->NextToken();
}

bool ASParser::AtLineEnd() const
{
    return mTokens->kind() == ASTokenizer::kEndOfLine || mTokens->kind() == ASTokenizer::kEndOfText;
}

bool ASParser::IsKeyword(const char* word) const
{
    // The kind is tested as well as the text: a variable spelled like a keyword arrives as a name
    // token and does not match.
    return mTokens->kind() == ASTokenizer::kKeywordToken
           && mTokens->text().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool ASParser::IsOther(const char* text) const
{
    return mTokens->kind() == ASTokenizer::kOtherToken && mTokens->text() == QLatin1String(text);
}

// Consumes the line end too, so a statement must call this once: a second call would swallow the
// following line unread.
void ASParser::RestOfLine()
{
    while (mTokens->kind() != ASTokenizer::kEndOfText) {
        // Noted before advancing, because NextToken replaces the current kind.
        const bool lineEnd = mTokens->kind() == ASTokenizer::kEndOfLine;
        mTokens->NextToken();
        if (lineEnd)
            break;
    }
}

// --- Structure ------------------------------------------------------------------------------

void ASParser::Parse(ASTokenizer& tokenizer)
{
    mTokens = &tokenizer;
    Scope script(&errors, nullptr);
    // A block returns at an "end" or "else" that closes nothing; the loop then starts another
    // block, so the rest of the text is still checked. Here the script scope is also the global
    // one.
    while (mTokens->kind() != ASTokenizer::kEndOfText)
        Block(script, script);
    // Waits for the end of the text, because a handler further down may still read a property or
    // global.
    ReportUnused(script, false);
    mTokens = nullptr;
}

// The position follows the kind of diagnostic: a name declared at 6, assigned at 40 and never read
// gives kUnusedAssignment at 40. Within one scope the order is that of the map, by name.
void ASParser::ReportUnused(const Scope& scope, bool asParameters)
{
    for (const auto& [name, rec] : scope.idents) {
        if (rec.usedAt != -1)
            continue;
        if (asParameters)
            Add(kUnusedParameter, name, rec.assignedAt == -1 ? rec.declaredAt : rec.assignedAt);
        else if (rec.assignedAt == -1)
            Add(kUnusedVariable, name, rec.declaredAt);
        else
            Add(kUnusedAssignment, name, rec.assignedAt);
    }
}

// Locals go into a scope of their own below the script's, so they are not visible to handlers,
// whose parent is the script scope.
void ASParser::Block(Scope& global, Scope& script)
{
    Scope block(&errors, &script);
    Statements(global, script, block, 1);
    ReportUnused(block, false);
}

void ASParser::Statements(Scope& global, Scope& script, Scope& current, float certainty)
{
    // The statement right after one that leaves the list is its own end; the first one after
    // that can never run.
    bool ended = false, unreachable = false, reported = false;
    int sinceUnreachable = 0;
    while (!ended && mTokens->kind() != ASTokenizer::kEndOfText) {
        const int32_t start = int32_t(mTokens->start());
        // With "return" followed by lines A and B, A raises the count to 1 and B to 2, so the
        // diagnostic stands at the start of B. A blank line counts as a statement here. The
        // reported flag keeps it to one diagnostic per list.
        if (unreachable && !reported && ++sinceUnreachable == 2) {
            Add(kUnreachableCode, QString(), start);
            reported = true;
        }
        bool raised = false;
        Statement(global, script, current, certainty, ended, raised);
        if (raised)
            unreachable = true;
    }
}

// The line that closes the body is consumed as well, so callers return straight after this without
// calling RestOfLine.
void ASParser::Body(Scope& global, Scope& script, Scope& current, float certainty)
{
    RestOfLine();
    Statements(global, script, current, certainty);
}

void ASParser::Statement(Scope& global, Scope& script, Scope& current, float certainty, bool& ended,
                         bool& unreachable)
{
    // A line that does not begin with a language keyword (a blank line too) is an expression.
    if (mTokens->kind() != ASTokenizer::kKeywordToken && !IsResult()) {
        Expression(current, certainty);
        RestOfLine();
        return;
    }
    // The keyword is kept before moving on, because the branches look at the token after it. Each
    // branch must then consume its line to the end, or the remainder would be read as a new
    // statement.
    const QString keyword = mTokens->text().toLower();
    Next();
    if (keyword == u"property") {
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            const int32_t at = int32_t(mTokens->start());
            // Goes into the script scope, not the current one, so that handlers find it. Its
            // assignment at certainty 1 keeps later reads from being reported as uninitialized.
            script.Declare(mTokens->text(), at);
            script.AssignVariable(mTokens->text(), at, 1);
        }
        Next();  // the name
        Next();  // the colon
        Expression(current, certainty);
        RestOfLine();
    } else if (keyword == u"global") {
        // These names go to the outermost scope even from inside a handler or script object, while
        // "local" below declares in the current scope.
        Names(global);
    } else if (keyword == u"local") {
        Names(current);
    } else if (keyword == u"return") {
        Expression(current, certainty);
        RestOfLine();
        unreachable = true;
    } else if (keyword == u"exit") {
        // Passing over the rest keeps the "repeat" of "exit repeat" from being taken for the start
        // of a loop.
        RestOfLine();
        unreachable = true;
    } else if (keyword == u"error") {
        if (!AtLineEnd())
            Expression(current, certainty);
        // Expression stops in front of a keyword it does not take, which brings the next labelled
        // parameter back here. Both branches consume a token, so the loop ends.
        while (!AtLineEnd()) {
            const bool partial = IsKeyword("partial");
            if (partial || IsKeyword("number") || IsKeyword("from") || IsKeyword("to")) {
                Next();
                // A "result" keyword after "partial" is part of the label; left to Expression, it
                // would be reported as kResultUsed.
                if (partial && IsKeyword("result"))
                    Next();
                Expression(current, certainty);
            } else {
                Next();  // a parameter this checker does not know: passed over
            }
        }
        RestOfLine();
        unreachable = true;
    } else if (keyword == u"set") {
        // The targets are assigned first, then the value is read: "set a to a + 1" reads an
        // a that the statement has just set.
        Targets(current, certainty);
        if (IsKeyword("to"))
            Next();
        Expression(current, certainty);
        RestOfLine();
    } else if (keyword == u"copy") {
        // Unlike "set", the value is read first: "copy a + 1 to a" with a declared but unassigned
        // gives kNotInitialized. Expression leaves "to" as the current token.
        Expression(current, certainty);
        if (!AtLineEnd())
            Next();  // normally "to"
        Targets(current, certainty);
        RestOfLine();
    } else if (keyword == u"repeat") {
        Repeat(global, script, current, certainty);
    } else if (keyword == u"tell") {
        Tell(global, script, current, certainty);
    } else if (keyword == u"with") {
        if (IsKeyword("timeout")) {
            Next();
            if (IsKeyword("of"))
                Next();
            Expression(current, certainty);
        } else if (IsKeyword("transaction")) {
            Next();
            Expression(current, certainty);
        }
        Body(global, script, current, certainty);
    } else if (keyword == u"using" || keyword == u"considering" || keyword == u"ignoring" || keyword == u"try") {
        // These bodies keep the certainty unchanged. Names on the opening line are skipped by Body
        // and do not count as reads.
        Body(global, script, current, certainty);
    } else if (keyword == u"if") {
        Conditional(global, script, current, certainty);
    } else if (keyword == u"end") {
        // What follows "end" is not compared with the opening keyword: an "end" closes the
        // innermost open body, whatever it names.
        RestOfLine();
        ended = true;
    } else if (keyword == u"else") {
        // The certainty received here is already that of the "if" body, and it is halved again.
        // From an "if" at 1, the first body has 0.5, an "else" or "else if" body 0.25, and an
        // "else" after that "else if" 0.125.
        if (IsKeyword("if")) {
            Next();
            Conditional(global, script, current, certainty);
        } else {
            Body(global, script, current, certainty / 2);
        }
        ended = true;  // the else part closes the body of its if
    } else if (keyword == u"on" && IsKeyword("error")) {
        // Tested before the plain "on" below, which would otherwise read "error" as the name of a
        // handler.
        Next();
        ErrorHandlerPart(global, script, current, certainty);
        ended = true;  // the handler part closes the body of its try
    } else if (keyword == u"on") {
        Handler(global, script);
    } else if (keyword == u"script") {
        RestOfLine();
        ScriptObject(global);
    } else {
        Expression(current, certainty);
        RestOfLine();
    }
}

void ASParser::Conditional(Scope& global, Scope& script, Scope& current, float certainty)
{
    // The condition is read at the full certainty, as it is evaluated whenever the statement is
    // reached; the halving starts with the body.
    Expression(current, certainty);
    // The condition runs up to "then". A keyword the expression does not take ("and",
    // "is greater than", "missing value") ends the reading of it early; what is left of the
    // condition is passed over, so that "then" and the end of the line still tell a body
    // from a one-line statement.
    while (!AtLineEnd() && !IsKeyword("then"))
        Next();
    if (IsKeyword("then"))
        Next();
    if (AtLineEnd()) {
        Body(global, script, current, certainty / 2);
    } else {
        // Both flags are dropped on purpose of scope: after "if a then return" the following lines
        // can still run, so the enclosing list must not count them as unreachable.
        bool ended = false, unreachable = false;
        Statement(global, script, current, certainty / 2, ended, unreachable);
    }
}

void ASParser::Repeat(Scope& global, Scope& script, Scope& current, float certainty)
{
    if (IsKeyword("with")) {
        Next();
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            // The loop variable: declared here (a second declaration is no fault) and given
            // its value by the loop itself.
            const int32_t at = int32_t(mTokens->start());
            IdentRec& rec = current.idents[mTokens->text()];
            if (rec.declaredAt == -1)
                rec.declaredAt = at;
            if (rec.assignedAt == -1)
                rec.assignedAt = at;
            // Full certainty although the body runs at half: a read of the loop variable after the
            // loop, at 1, is not reported as uncertain.
            rec.initialized = 1;
            Next();
        }
        if (IsKeyword("from")) {
            Next();
            // Expression stops at "to", which separates the bounds. What remains after the second
            // bound is skipped by Body.
            Expression(current, certainty);
            if (IsKeyword("to")) {
                Next();
                Expression(current, certainty);
            }
        } else if (IsKeyword("in")) {
            Next();
            Expression(current, certainty);
        }
    } else if (IsKeyword("while") || IsKeyword("until")) {
        Next();
        Expression(current, certainty);
    } else if (mTokens->kind() != ASTokenizer::kKeywordToken) {
        // Reads the count of a counted loop. A bare "repeat" is at its line end here, and
        // Expression returns at once.
        Expression(current, certainty);
    }
    // Half, because the body may not run at all.
    Body(global, script, current, certainty / 2);
}

void ASParser::Tell(Scope& global, Scope& script, Scope& current, float certainty)
{
    // The tell line is passed over unread. With "to" it is complete in itself; without it the
    // lines up to its own "end" are its body, so that end closes the tell and not the block
    // around it.
    bool toldTo = false;
    // A "to" inside brackets belongs to an inner expression. Counting it would make a tell with a
    // body look complete, and its "end" would then close the surrounding block.
    int depth = 0;
    while (!AtLineEnd()) {
        if (IsOther("(") || IsOther("[") || IsOther("{"))
            ++depth;
        else if (IsOther(")") || IsOther("]") || IsOther("}"))
            --depth;
        else if (depth <= 0 && IsKeyword("to"))
            toldTo = true;
        Next();
    }
    if (toldTo)
        RestOfLine();
    else
        Body(global, script, current, certainty);
}

void ASParser::Handler(Scope& global, Scope& script)
{
    // The parent is the script scope, so the handler sees properties and globals but not the
    // locals of the block it is written in. Its body starts again at certainty 1.
    Scope handler(&errors, &script);
    Next();  // the handler's name, recorded nowhere
    if (IsOther("(") || IsOther("{")) {
        // The closing bracket is chosen from the opening one, so that the loop ends at the bracket
        // that matches the form in use.
        const char* close = IsOther("(") ? ")" : "}";
        Next();
        while (!AtLineEnd() && !IsOther(close)) {
            if (mTokens->kind() == ASTokenizer::kNameToken) {
                const int32_t at = int32_t(mTokens->start());
                handler.Declare(mTokens->text(), at);
                // The caller supplies the value, so a parameter starts as assigned; otherwise the
                // first read of it would give kNotInitialized.
                handler.AssignVariable(mTokens->text(), at, 1);
            }
            Next();
        }
        if (IsOther(close))
            Next();
    }
    Body(global, script, handler, 1);
    ReportUnused(handler, true);
}

void ASParser::ErrorHandlerPart(Scope& global, Scope& script, Scope& current, float certainty)
{
    // The error's message and its parameters count as assigned when the handler part runs.
    while (!AtLineEnd()) {
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            const int32_t at = int32_t(mTokens->start());
            // Recorded directly in the current scope, not through Declare, so a name that several
            // handler parts reuse is not reported as declared twice.
            IdentRec& rec = current.idents[mTokens->text()];
            if (rec.declaredAt == -1)
                rec.declaredAt = at;
            if (rec.assignedAt == -1)
                rec.assignedAt = at;
            // Matches the certainty of the handler part. From a try at 1 the name gets 0.5: reads
            // inside the part pass, while a read after the try gives kMayNotBeInitialized unless
            // the name was assigned earlier at 1.
            rec.initialized = std::max(rec.initialized, certainty / 2);
        }
        Next();
    }
    Body(global, script, current, certainty / 2);
}

void ASParser::ScriptObject(Scope& global)
{
    // Its own script scope holds its properties; what of them goes unused is not reported.
    Scope script(&errors, &global);
    // Block starts again at certainty 1 and returns after the object's own "end". Since the new
    // scope's parent is the global one, locals around the object are not visible in it.
    Block(global, script);
}

// --- Expressions ----------------------------------------------------------------------------

bool ASParser::IsPossessive() const
{
    // The component writes the possessive as a keyword; it joins two parts of one expression.
    return (mTokens->kind() == ASTokenizer::kOtherToken || mTokens->kind() == ASTokenizer::kKeywordToken)
           && mTokens->text().startsWith(u'\'');
}

bool ASParser::IsResult() const
{
    // The component writes "result" as a name; it is the language's own word all the same.
    return (mTokens->kind() == ASTokenizer::kKeywordToken || mTokens->kind() == ASTokenizer::kNameToken)
           && mTokens->text().compare(QLatin1String("result"), Qt::CaseInsensitive) == 0;
}

// Reads names up to the line end or the first keyword it does not take, and leaves that token for
// the caller: "a of b to c" reads a and b and stops at "to". It may consume nothing, so loops
// around it must advance by themselves.
void ASParser::Expression(Scope& current, float certainty)
{
    for (;;) {
        switch (mTokens->kind()) {
        case ASTokenizer::kEndOfText:
        case ASTokenizer::kEndOfLine:
            return;
        case ASTokenizer::kNameToken:
            if (IsResult())
                Add(kResultUsed, QString(), int32_t(mTokens->start()));
            else
                current.AccessVariable(mTokens->text(), int32_t(mTokens->start()), certainty);
            Next();
            break;
        case ASTokenizer::kOtherToken:
            if (IsOther("(") || IsOther("[") || IsOther("{"))
                Group(current, certainty);
            else
                Next();
            break;
        case ASTokenizer::kKeywordToken: {
            const QString word = mTokens->text().toLower();
            if (IsResult()) {
                Add(kResultUsed, QString(), int32_t(mTokens->start()));
                Next();
            } else if (BelongsToExpression(word) || IsPossessive()) {
                Next();
            } else {
                // Not consumed: callers look for their "then", "to" or "from" here.
                return;
            }
            break;
        }
        default:
            Next();  // values and application keywords
            break;
        }
    }
}

void ASParser::Group(Scope& current, float certainty)
{
    // Brackets of any kind nest; a group never runs past its line.
    int depth = 0;
    // Called with the opening bracket as the current token, which the first round counts. Keywords
    // do not stop the reading in here: "(a and b)" reads both names, while without brackets
    // Expression would stop at "and".
    do {
        if (IsOther("(") || IsOther("[") || IsOther("{"))
            ++depth;
        else if (IsOther(")") || IsOther("]") || IsOther("}"))
            --depth;
        else if (mTokens->kind() == ASTokenizer::kNameToken && !IsResult())
            current.AccessVariable(mTokens->text(), int32_t(mTokens->start()), certainty);
        Next();
    } while (depth > 0 && !AtLineEnd());
}

void ASParser::Targets(Scope& current, float certainty)
{
    if (!IsOther("{")) {
        Target(current, certainty);
        return;
    }
    Next();
    for (;;) {
        Target(current, certainty);
        // Target stops at the comma or closing brace without consuming it. Another round needs a
        // comma, which is consumed here, so an empty or broken list still ends the loop.
        if (IsOther(",")) {
            Next();
            continue;
        }
        if (IsOther("}"))
            Next();
        break;
    }
}

// A name is held in pending until the next token shows its role. In "x of y" the "of" makes x a
// read and y, being last, the target; in "y's x" the possessive makes y the target and x a read.
// Changing a part of a variable thus counts as assigning it, not as reading it.
void ASParser::Target(Scope& current, float certainty)
{
    // The variable a target changes: the first name directly followed by "'s", or else the
    // name that ends the target. Every other name in it is read.
    QString target, pending;
    int32_t targetAt = -1, pendingAt = -1;
    // Does nothing when no name is pending, so the branches can call it freely before they move
    // on.
    auto readPending = [&] {
        if (!pending.isEmpty())
            current.AccessVariable(pending, pendingAt, certainty);
        pending.clear();
    };
    while (!AtLineEnd() && !IsKeyword("to") && !IsOther(",") && !IsOther("}")) {
        if (mTokens->kind() == ASTokenizer::kNameToken && !IsResult()) {
            readPending();
            pending = mTokens->text();
            pendingAt = int32_t(mTokens->start());
            Next();
        } else if (IsPossessive()) {
            if (!pending.isEmpty() && target.isEmpty()) {
                target = pending;
                targetAt = pendingAt;
                pending.clear();
            }
            readPending();
            Next();
        } else if (IsOther("(") || IsOther("[") || IsOther("{")) {
            readPending();
            Group(current, certainty);
        } else {
            readPending();
            Next();
        }
    }
    // Reached with a name still pending when it was the last token of the target. If an earlier
    // possessive already fixed the target, this name is read instead.
    if (!pending.isEmpty() && target.isEmpty()) {
        target = pending;
        targetAt = pendingAt;
        pending.clear();
    }
    readPending();
    // Assigned last, so the reads within the target are judged by the state before this statement.
    // A target without a usable name assigns nothing.
    if (!target.isEmpty())
        current.AssignVariable(target, targetAt, certainty);
}

// Declares without assigning, so a name from "local a, b" gives kNotInitialized when it is read
// before a value is set. The list ends at the first token that is neither a name nor a comma, and
// the rest of the line is skipped.
void ASParser::Names(Scope& into)
{
    while (mTokens->kind() == ASTokenizer::kNameToken || IsOther(",")) {
        if (mTokens->kind() == ASTokenizer::kNameToken)
            into.Declare(mTokens->text(), int32_t(mTokens->start()));
        Next();
    }
    RestOfLine();
}
