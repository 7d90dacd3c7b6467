#pragma once
// ASParser: a static checker for compiled AppleScript scripts.
//
// The checker reads the tokens of the styled source (ASTokenizer) statement by statement,
// keeps nested scopes of the names the script declares, assigns and reads, and records
// diagnostics: names declared twice, names used without a declaration, values read before
// they were (certainly) assigned, names, parameters and assignments never used, code after a
// statement that leaves its block, and use of AppleScript's "result". Each diagnostic is a
// kind, a name and a position in the text (UTF-16 code units); ErrorText gives its message.
//
// Names are variables only where the script uses them as such: a name called ("greet(…)"),
// the label of a record's field and a property of another object ("c of Counter",
// "Counter's add(2)") are no reads; a script object's name is a variable that holds it. A set
// statement reads its value before it assigns its targets, so "set a to a + 1" reads a before
// any write; a name read that no scope knows is reported as undeclared and as read before any
// write. A handler's unused parameters are reported as parameters, its unused locals as the
// top level's are.
//
// Certainty: a number from 0 to 1 carried through the parse. It is 1 at the start of every
// top-level block, script-object body and handler body; the bodies of "if", "else" and
// "repeat" (and the handler part of a try) get half the certainty of the statement that
// opens them; other bodies keep it. A read with a certainty above the one its name was
// assigned with "may not have been initialized". An if statement whose every branch (its
// body, each "else if" and the "else") assigns a name, or leaves its block instead ("return",
// "error", "exit"), assigns that name with the certainty of the if statement itself: after
// the statement the value is certainly there.

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ASTokenizer;

class ASParser {
public:
    enum ErrorKind : int32_t {
        kDeclaredTwice = 0,
        kNotDeclared = 1,
        kNotInitialized = 2,
        kMayNotBeInitialized = 3,
        kUnusedVariable = 4,
        kUnusedParameter = 5,
        kUnusedAssignment = 6,
        kUnreachableCode = 7,
        kResultUsed = 8,
    };

    struct Error {
        int32_t kind = 0;
        QString name;  // empty for unreachable code and result
        int32_t position = 0;
        bool operator==(const Error&) const = default;
    };

    struct IdentRec {
        int32_t declaredAt = -1;
        int32_t assignedAt = -1;
        float initialized = 0;
        int32_t usedAt = -1;
        // A handler's parameter, as opposed to a local of the handler: each is reported
        // unused in its own terms.
        bool parameter = false;
    };

    struct Scope {
        Scope(std::vector<Error>* errors, Scope* parent, bool handler = false)
            : errors(errors), parent(parent), handler(handler)
        {
        }

        // The record of `name` here or in the nearest enclosing scope that has it.
        IdentRec* FindIdent(const QString& name);
        void AccessVariable(const QString& name, int32_t position, float certainty);
        void AssignVariable(const QString& name, int32_t position, float certainty);
        // Declares `name` in this very scope; a second declaration is diagnosed.
        IdentRec& Declare(const QString& name, int32_t position);

        std::map<QString, IdentRec> idents;
        std::vector<Error>* errors;
        Scope* parent;
        bool handler;  // the scope of a handler's parameters and locals
    };

    ASParser() = default;
    ASParser(const ASParser&) = delete;
    ASParser& operator=(const ASParser&) = delete;
    virtual ~ASParser();

    // Checks the whole text from the tokenizer's current token on; diagnostics are appended
    // to `errors`.
    virtual void Parse(ASTokenizer& tokenizer);

    static QString ErrorText(const Error& error);

    std::vector<Error> errors;

private:
    void Next();
    bool AtLineEnd() const;
    bool IsKeyword(const char* word) const;
    bool IsOther(const char* text) const;
    void RestOfLine();

    void Block(Scope& global, Scope& script);
    // Answers whether the list left its block: a statement of its own raised the unreachable
    // flag (a return, an error, an exit).
    bool Statements(Scope& global, Scope& script, Scope& current, float certainty);
    void Statement(Scope& global, Scope& script, Scope& current, float certainty, bool& ended, bool& unreachable,
                   bool& empty);
    bool Body(Scope& global, Scope& script, Scope& current, float certainty);
    // What one branch of an if statement assigns for certain, or that it leaves its block.
    struct Branch {
        std::set<QString> assigned;
        bool leaves = false;
    };
    // The branch being parsed: its body's certainty and the body level it stands at, what it
    // has assigned so far, and what the branches after it ("else if", "else") make of it.
    struct OpenBranch {
        float certainty = 0;
        int level = 0;
        Branch branch;
        bool hasRest = false;  // an "else" part follows
        Branch rest;           // what every branch of that part assigns
    };
    // Parses an if statement from its condition on; answers what all of its branches assign,
    // or nothing without an "else" part.
    Branch Conditional(Scope& global, Scope& script, Scope& current, float certainty);
    // A branch's body, parsed with the branch open; what it assigned and whether it left.
    OpenBranch BranchBody(Scope& global, Scope& script, Scope& current, float certainty);
    // Names certainly assigned with `certainty`: raised in their records, and noted by the
    // open branch that this certainty belongs to.
    void NoteAssigned(Scope& current, const std::set<QString>& names, float certainty);
    void NoteInBranch(const QString& name, float certainty);
    static Branch Both(const Branch& one, const Branch& other);
    void Repeat(Scope& global, Scope& script, Scope& current, float certainty);
    void Handler(Scope& global, Scope& script);
    void ErrorHandlerPart(Scope& global, Scope& script, Scope& current, float certainty);
    void ScriptObject(Scope& global);
    void Expression(Scope& current, float certainty);
    // A name token met in an expression, after "'s" when `possessive`: a read of a variable,
    // unless the name is a handler called, a record's label or a property of an object.
    void Operand(Scope& current, float certainty, bool possessive);
    void Read(Scope& current, const QString& name, int32_t position, float certainty);
    bool IsPossessive() const;
    void Group(Scope& current, float certainty);
    // A name assigned by a set or copy statement: where it stands in the target.
    struct Assignment {
        QString name;
        int32_t position = -1;
    };
    // Reads what the targets read and answers the variables they assign; the caller assigns
    // them once the value is read.
    std::vector<Assignment> Targets(Scope& current, float certainty);
    Assignment Target(Scope& current, float certainty);
    void Assign(Scope& current, const std::vector<Assignment>& targets, float certainty);
    void Names(Scope& into);
    void ReportUnused(const Scope& scope);
    void Add(int32_t kind, const QString& name, int32_t position);

    ASTokenizer* mTokens = nullptr;
    std::vector<OpenBranch> mBranches;
    int mLevel = 0;  // how many bodies deep the parse stands
    bool mEveryBranchLeft = false;  // the statement just parsed was an if all of whose branches leave
};
