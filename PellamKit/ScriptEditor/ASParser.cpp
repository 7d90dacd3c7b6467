#include "ASParser.h"

#include "ASTokenizer.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// The keywords that a statement expects after an expression: "then", "to" (set, copy, tell,
// repeat), the parameters of an error statement and the ends of a repeat's count or range.
// Every other keyword (operators, "of", "my", "'s", ...) belongs to the expression.
bool EndsExpression(const QString& word)
{
    static const QStringList words{QStringLiteral("then"),    QStringLiteral("to"),    QStringLiteral("number"),
                                   QStringLiteral("from"),    QStringLiteral("partial"), QStringLiteral("times"),
                                   QStringLiteral("by")};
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
    for (Scope* scope = this; scope; scope = scope->parent) {
        auto found = scope->idents.find(name);
        if (found != scope->idents.end())
            return &found->second;
    }
    return nullptr;
}

ASParser::IdentRec& ASParser::Scope::Declare(const QString& name, int32_t position)
{
    IdentRec& rec = idents[name];
    if (rec.declaredAt == -1)
        rec.declaredAt = position;
    else
        Report(errors, kDeclaredTwice, name, position);
    return rec;
}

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
        // Declared here so that it is reported once. Nothing has given it a value either:
        // the read comes before any write.
        Report(errors, kNotDeclared, name, position);
        Report(errors, kNotInitialized, name, position);
        rec = &Declare(name, position);
    }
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
    return mTokens->kind() == ASTokenizer::kKeywordToken
           && mTokens->text().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool ASParser::IsOther(const char* text) const
{
    return mTokens->kind() == ASTokenizer::kOtherToken && mTokens->text() == QLatin1String(text);
}

void ASParser::RestOfLine()
{
    while (mTokens->kind() != ASTokenizer::kEndOfText) {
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
    while (mTokens->kind() != ASTokenizer::kEndOfText)
        Block(script, script);
    ReportUnused(script);
    mTokens = nullptr;
}

void ASParser::ReportUnused(const Scope& scope)
{
    for (const auto& [name, rec] : scope.idents) {
        if (rec.usedAt != -1)
            continue;
        if (rec.parameter)
            Add(kUnusedParameter, name, rec.assignedAt == -1 ? rec.declaredAt : rec.assignedAt);
        else if (rec.assignedAt == -1)
            Add(kUnusedVariable, name, rec.declaredAt);
        else
            Add(kUnusedAssignment, name, rec.assignedAt);
    }
}

void ASParser::Block(Scope& global, Scope& script)
{
    Scope block(&errors, &script);
    Statements(global, script, block, 1);
    ReportUnused(block);
}

bool ASParser::Statements(Scope& global, Scope& script, Scope& current, float certainty)
{
    bool ended = false, unreachable = false, reported = false, left = false;
    int sinceUnreachable = 0;
    while (!ended && mTokens->kind() != ASTokenizer::kEndOfText) {
        const int32_t start = int32_t(mTokens->start());
        bool raised = false, empty = false;
        // Blank lines are no statements, so they neither count as unreachable code nor
        // hide it.
        if (unreachable && !reported && !AtLineEnd() && ++sinceUnreachable == 2) {
            Add(kUnreachableCode, QString(), start);
            reported = true;
        }
        mEveryBranchLeft = false;
        Statement(global, script, current, certainty, ended, raised, empty);
        if (raised)
            unreachable = true;
        // An if statement all of whose branches leave leaves too, though what follows it is
        // not reported as unreachable.
        if (raised || mEveryBranchLeft)
            left = true;
        mEveryBranchLeft = false;
    }
    return left;
}

bool ASParser::Body(Scope& global, Scope& script, Scope& current, float certainty)
{
    RestOfLine();
    ++mLevel;
    const bool left = Statements(global, script, current, certainty);
    --mLevel;
    return left;
}

void ASParser::Statement(Scope& global, Scope& script, Scope& current, float certainty, bool& ended,
                         bool& unreachable, bool& empty)
{
    if (mTokens->kind() == ASTokenizer::kEndOfLine) {
        empty = true;
        Next();
        return;
    }
    if (mTokens->kind() != ASTokenizer::kKeywordToken) {
        Expression(current, certainty);
        RestOfLine();
        return;
    }
    const QString keyword = mTokens->text().toLower();
    Next();
    if (keyword == u"property") {
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            const int32_t at = int32_t(mTokens->start());
            script.Declare(mTokens->text(), at);
            script.AssignVariable(mTokens->text(), at, 1);
        }
        Next();  // the name
        Next();  // the colon
        Expression(current, certainty);
        RestOfLine();
    } else if (keyword == u"global") {
        Names(global);
    } else if (keyword == u"local") {
        Names(current);
    } else if (keyword == u"return") {
        Expression(current, certainty);
        RestOfLine();
        unreachable = true;
    } else if (keyword == u"exit") {
        RestOfLine();
        unreachable = true;
    } else if (keyword == u"error") {
        if (!AtLineEnd())
            Expression(current, certainty);
        while (!AtLineEnd()) {
            const bool partial = IsKeyword("partial");
            if (partial || IsKeyword("number") || IsKeyword("from") || IsKeyword("to")) {
                Next();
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
        // The value is worked out before the targets get it: "set a to a + 1" reads a first.
        const std::vector<Assignment> targets = Targets(current, certainty);
        if (IsKeyword("to"))
            Next();
        Expression(current, certainty);
        Assign(current, targets, certainty);
        RestOfLine();
    } else if (keyword == u"copy") {
        Expression(current, certainty);
        if (!AtLineEnd())
            Next();  // normally "to"
        Assign(current, Targets(current, certainty), certainty);
        RestOfLine();
    } else if (keyword == u"repeat") {
        Repeat(global, script, current, certainty);
    } else if (keyword == u"tell") {
        // A tell line with "to" is complete in itself; without it the lines up to its own
        // "end" are its body.
        Expression(current, certainty);
        if (IsKeyword("to")) {
            Next();
            bool ownEnded = false, ownUnreachable = false, ownEmpty = false;
            if (!AtLineEnd())
                Statement(global, script, current, certainty, ownEnded, ownUnreachable, ownEmpty);
            else
                RestOfLine();
        } else {
            Body(global, script, current, certainty);
        }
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
        Body(global, script, current, certainty);
    } else if (keyword == u"if") {
        const Branch all = Conditional(global, script, current, certainty);
        NoteAssigned(current, all.assigned, certainty);
        mEveryBranchLeft = all.leaves;
    } else if (keyword == u"end") {
        RestOfLine();
        ended = true;
    } else if (keyword == u"else") {
        // The else part belongs to the if whose branch this body is.
        const bool ownsElse = !mBranches.empty() && mBranches.back().level == mLevel;
        Branch rest;
        if (IsKeyword("if")) {
            Next();
            rest = Conditional(global, script, current, certainty);
        } else {
            rest = BranchBody(global, script, current, certainty / 2).branch;
        }
        if (ownsElse) {
            mBranches.back().hasRest = true;
            mBranches.back().rest = std::move(rest);
        }
        ended = true;  // the else part closes the body of its if
    } else if (keyword == u"on" && IsKeyword("error")) {
        Next();
        ErrorHandlerPart(global, script, current, certainty);
        ended = true;  // the handler part closes the body of its try
    } else if (keyword == u"on" || keyword == u"to") {
        Handler(global, script);
    } else if (keyword == u"script") {
        // The script object's name is a variable that holds it: a property of the script
        // around it, or a local where a handler makes it.
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            Scope& holder = current.handler ? current : script;
            const int32_t at = int32_t(mTokens->start());
            IdentRec& rec = holder.Declare(mTokens->text(), at);
            holder.AssignVariable(mTokens->text(), at, 1);
            // Defined to be called on, from here or by a script that loads this one: never
            // an unused value.
            rec.usedAt = at;
        }
        RestOfLine();
        ScriptObject(global);
    } else {
        Expression(current, certainty);
        RestOfLine();
    }
}

ASParser::Branch ASParser::Conditional(Scope& global, Scope& script, Scope& current, float certainty)
{
    Expression(current, certainty);
    if (IsKeyword("then"))
        Next();
    if (AtLineEnd()) {
        const OpenBranch open = BranchBody(global, script, current, certainty / 2);
        // Without an else part the condition may be false and nothing is assigned.
        return open.hasRest ? Both(open.branch, open.rest) : Branch();
    }
    bool ended = false, unreachable = false, empty = false;
    Statement(global, script, current, certainty / 2, ended, unreachable, empty);
    return {};
}

ASParser::OpenBranch ASParser::BranchBody(Scope& global, Scope& script, Scope& current, float certainty)
{
    mBranches.push_back({certainty, mLevel + 1, {}, false, {}});
    const bool left = Body(global, script, current, certainty);
    OpenBranch open = std::move(mBranches.back());
    mBranches.pop_back();
    open.branch.leaves = left;
    return open;
}

ASParser::Branch ASParser::Both(const Branch& one, const Branch& other)
{
    // A branch that leaves its block never reaches the end of the if: the other decides.
    if (one.leaves)
        return other;
    if (other.leaves)
        return one;
    Branch both;
    std::set_intersection(one.assigned.begin(), one.assigned.end(), other.assigned.begin(), other.assigned.end(),
                          std::inserter(both.assigned, both.assigned.end()));
    return both;
}

void ASParser::NoteAssigned(Scope& current, const std::set<QString>& names, float certainty)
{
    for (const QString& name : names) {
        IdentRec* rec = current.FindIdent(name);
        if (!rec)
            continue;
        rec->initialized = std::max(rec->initialized, certainty);
        NoteInBranch(name, certainty);
    }
}

void ASParser::NoteInBranch(const QString& name, float certainty)
{
    // Only what the branch's own statements assign (a repeat's body may not run at all, so
    // its certainty is lower).
    if (!mBranches.empty() && certainty >= mBranches.back().certainty)
        mBranches.back().branch.assigned.insert(name);
}

void ASParser::Repeat(Scope& global, Scope& script, Scope& current, float certainty)
{
    if (IsKeyword("with")) {
        Next();
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            const int32_t at = int32_t(mTokens->start());
            IdentRec& rec = current.idents[mTokens->text()];
            if (rec.declaredAt == -1)
                rec.declaredAt = at;
            if (rec.assignedAt == -1)
                rec.assignedAt = at;
            rec.initialized = 1;
            Next();
        }
        if (IsKeyword("from")) {
            Next();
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
        Expression(current, certainty);
    }
    Body(global, script, current, certainty / 2);
}

void ASParser::Handler(Scope& global, Scope& script)
{
    Scope handler(&errors, &script, true);
    // A handler's names are its own: no branch around it hears of them.
    std::vector<OpenBranch> outside;
    std::swap(outside, mBranches);
    Next();  // the handler's name, recorded nowhere
    auto parameter = [&] {
        const int32_t at = int32_t(mTokens->start());
        handler.Declare(mTokens->text(), at).parameter = true;
        handler.AssignVariable(mTokens->text(), at, 1);
    };
    if (IsOther("(") || IsOther("{")) {
        const char* close = IsOther("(") ? ")" : "}";
        Next();
        while (!AtLineEnd() && !IsOther(close)) {
            if (mTokens->kind() == ASTokenizer::kNameToken)
                parameter();
            Next();
        }
        if (IsOther(close))
            Next();
    }
    // Direct and labelled parameters ("on open theFiles", "given x:y") are names too.
    while (!AtLineEnd()) {
        if (mTokens->kind() == ASTokenizer::kNameToken)
            parameter();
        Next();
    }
    Body(global, script, handler, 1);
    ReportUnused(handler);
    std::swap(outside, mBranches);
}

void ASParser::ErrorHandlerPart(Scope& global, Scope& script, Scope& current, float certainty)
{
    // The error's message and its parameters count as assigned when the handler part runs.
    while (!AtLineEnd()) {
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            const int32_t at = int32_t(mTokens->start());
            IdentRec& rec = current.idents[mTokens->text()];
            if (rec.declaredAt == -1)
                rec.declaredAt = at;
            if (rec.assignedAt == -1)
                rec.assignedAt = at;
            rec.initialized = std::max(rec.initialized, certainty / 2);
        }
        Next();
    }
    Body(global, script, current, certainty / 2);
}

void ASParser::ScriptObject(Scope& global)
{
    Scope script(&errors, &global);
    std::vector<OpenBranch> outside;
    std::swap(outside, mBranches);
    Block(global, script);
    std::swap(outside, mBranches);
}

// --- Expressions ----------------------------------------------------------------------------

void ASParser::Expression(Scope& current, float certainty)
{
    bool possessive = false;
    for (;;) {
        const bool afterPossessive = possessive;
        possessive = IsPossessive();
        switch (mTokens->kind()) {
        case ASTokenizer::kEndOfText:
        case ASTokenizer::kEndOfLine:
            return;
        case ASTokenizer::kNameToken:
            Operand(current, certainty, afterPossessive);
            break;
        case ASTokenizer::kOtherToken:
            if (IsOther("(") || IsOther("[") || IsOther("{"))
                Group(current, certainty);
            else
                Next();
            break;
        case ASTokenizer::kKeywordToken: {
            const QString word = mTokens->text().toLower();
            if (word == u"result") {
                Add(kResultUsed, QString(), int32_t(mTokens->start()));
                Next();
            } else if (EndsExpression(word)) {
                return;
            } else {
                Next();  // operators and the like ("and", "of", "my", "'s", ...)
            }
            break;
        }
        default:
            Next();
            break;
        }
    }
}

bool ASParser::IsPossessive() const
{
    return (mTokens->kind() == ASTokenizer::kOtherToken || mTokens->kind() == ASTokenizer::kKeywordToken)
           && mTokens->text().startsWith(u'\'');
}

void ASParser::Operand(Scope& current, float certainty, bool possessive)
{
    const QString name = mTokens->text();
    const int32_t at = int32_t(mTokens->start());
    Next();
    // What follows the name tells what it is: "greet(…)" calls a handler, "{label:…}" names a
    // record's field, "c of Counter" a property of another object, as "Counter's c" does.
    if (possessive || IsOther("(") || IsOther(":") || IsKeyword("of"))
        return;
    Read(current, name, at, certainty);
}

void ASParser::Read(Scope& current, const QString& name, int32_t position, float certainty)
{
    // The component may style "result" as a name rather than as a keyword.
    if (name.compare(QLatin1String("result"), Qt::CaseInsensitive) == 0)
        Add(kResultUsed, QString(), position);
    else
        current.AccessVariable(name, position, certainty);
}

void ASParser::Group(Scope& current, float certainty)
{
    // Brackets of any kind nest; a group never runs past its line.
    int depth = 0;
    bool possessive = false;
    do {
        const bool afterPossessive = possessive;
        possessive = IsPossessive();
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            Operand(current, certainty, afterPossessive);
            continue;
        }
        if (IsOther("(") || IsOther("[") || IsOther("{"))
            ++depth;
        else if (IsOther(")") || IsOther("]") || IsOther("}"))
            --depth;
        Next();
    } while (depth > 0 && !AtLineEnd());
}

std::vector<ASParser::Assignment> ASParser::Targets(Scope& current, float certainty)
{
    std::vector<Assignment> targets;
    if (!IsOther("{")) {
        targets.push_back(Target(current, certainty));
        return targets;
    }
    Next();
    for (;;) {
        targets.push_back(Target(current, certainty));
        if (IsOther(",")) {
            Next();
            continue;
        }
        if (IsOther("}"))
            Next();
        break;
    }
    return targets;
}

ASParser::Assignment ASParser::Target(Scope& current, float certainty)
{
    Assignment target, pending;
    bool possessive = false;
    auto readPending = [&] {
        if (!pending.name.isEmpty())
            Read(current, pending.name, pending.position, certainty);
        pending = {};
    };
    while (!AtLineEnd() && !IsKeyword("to") && !IsOther(",") && !IsOther("}")) {
        const bool afterPossessive = possessive;
        possessive = IsPossessive();
        if (mTokens->kind() == ASTokenizer::kNameToken) {
            readPending();
            const Assignment name{mTokens->text(), int32_t(mTokens->start())};
            Next();
            // A property named through "of" or "'s" belongs to the object, which is the
            // variable the statement changes; a handler called in the target is no variable.
            if (afterPossessive || IsKeyword("of") || IsOther("("))
                continue;
            pending = name;
        } else if (possessive) {
            if (!pending.name.isEmpty() && target.name.isEmpty()) {
                target = pending;
                pending = {};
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
    if (!pending.name.isEmpty() && target.name.isEmpty()) {
        target = pending;
        pending = {};
    }
    readPending();
    return target;
}

void ASParser::Assign(Scope& current, const std::vector<Assignment>& targets, float certainty)
{
    for (const Assignment& target : targets) {
        if (target.name.isEmpty())
            continue;
        current.AssignVariable(target.name, target.position, certainty);
        NoteInBranch(target.name, certainty);
    }
}

void ASParser::Names(Scope& into)
{
    while (mTokens->kind() == ASTokenizer::kNameToken || IsOther(",")) {
        if (mTokens->kind() == ASTokenizer::kNameToken)
            into.Declare(mTokens->text(), int32_t(mTokens->start()));
        Next();
    }
    RestOfLine();
}
