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
// The checker reads what is written, not what it means: every name in an expression is a
// read of a variable, a handler's name is recorded nowhere, and a set statement assigns its
// targets before it reads its value.
//
// Certainty: a number from 0 to 1 carried through the parse. It is 1 at the start of every
// top-level block, script-object body and handler body; the bodies of "if", "else" and
// "repeat" (and the handler part of a try) get half the certainty of the statement that
// opens them; other bodies keep it. A read with a certainty above the highest one its name
// was assigned with "may not have been initialized".

#include <QString>

#include <cstdint>
#include <map>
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
    };

    struct Scope {
        Scope(std::vector<Error>* errors, Scope* parent) : errors(errors), parent(parent) {}

        // The record of `name` here or in the nearest enclosing scope that has it.
        IdentRec* FindIdent(const QString& name);
        void AccessVariable(const QString& name, int32_t position, float certainty);
        void AssignVariable(const QString& name, int32_t position, float certainty);
        // Declares `name` in this very scope; a second declaration is diagnosed.
        IdentRec& Declare(const QString& name, int32_t position);

        std::map<QString, IdentRec> idents;
        std::vector<Error>* errors;
        Scope* parent;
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
    bool IsPossessive() const;
    // "result", whether written as a keyword or as a name.
    bool IsResult() const;
    void RestOfLine();

    void Block(Scope& global, Scope& script);
    void Statements(Scope& global, Scope& script, Scope& current, float certainty);
    void Statement(Scope& global, Scope& script, Scope& current, float certainty, bool& ended, bool& unreachable);
    // The rest of the opening line, then the statements up to the line that ends the body.
    void Body(Scope& global, Scope& script, Scope& current, float certainty);
    void Conditional(Scope& global, Scope& script, Scope& current, float certainty);
    void Repeat(Scope& global, Scope& script, Scope& current, float certainty);
    void Tell(Scope& global, Scope& script, Scope& current, float certainty);
    void Handler(Scope& global, Scope& script);
    void ErrorHandlerPart(Scope& global, Scope& script, Scope& current, float certainty);
    void ScriptObject(Scope& global);
    void Expression(Scope& current, float certainty);
    void Group(Scope& current, float certainty);
    void Targets(Scope& current, float certainty);
    void Target(Scope& current, float certainty);
    void Names(Scope& into);
    // Names never read: as variables (never used, or assigned and never used) or, in a
    // handler's scope, as parameters.
    void ReportUnused(const Scope& scope, bool asParameters);
    void Add(int32_t kind, const QString& name, int32_t position);

    ASTokenizer* mTokens = nullptr;
};
