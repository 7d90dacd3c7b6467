#pragma once
// The items of the Applications palette's outline: one known application or dictionary file,
// all installed scripting additions together, one suite of a dictionary and one command or
// event. The outline and the palette's actions use only the common operations of ProxyBase.
// An application's (or the additions') dictionary is fetched only when its children are asked
// for; the children are kept while the registry hands back the same dictionary object.
//
// Items are made by the palette's top level and by their parents, and die with the array that
// holds them; suite and command items point into the dictionary their top-level item holds.
#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SAliasHandle.h"

#include <QIcon>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ProxyBase {
public:
    virtual ~ProxyBase() = default;

    virtual QString name() { return {}; }
    virtual QString tooltip() { return {}; }
    virtual QIcon icon() { return {}; }
    virtual bool expandable() { return false; }
    virtual int subNodeCount() { return 0; }
    virtual ProxyBase* subNodeForIndex(int) { return nullptr; }
    // The item's dictionary (no count handed over), none when it has none.
    virtual Dictionary* dictionary() { return nullptr; }
    virtual const SDEFDictionary::EntryBase* dictEntry() { return nullptr; }
    virtual CFileSpec fileSpec() { return {}; }
    // `fileSpec` names an existing item; false on any failure.
    bool hasFileSpec();
    // The known application the item stands for as it was registered, its file there or since
    // deleted (forgetting it is how the user drops one that has gone); none for other items.
    virtual std::optional<CFileSpec> registeredApplication();
    // A known application whose file has gone: listed, marked, and there to be forgotten.
    virtual bool isMissing() { return false; }
    virtual bool canOpen() { return false; }
    virtual bool canPaste() { return true; }
    virtual bool canForget() { return false; }
    virtual void doOpen() {}
    virtual void doPaste();
};

class ApplicationSuiteProxy;

class ApplicationProxy : public ProxyBase {
public:
    // Never fails: an application whose file has gone gets an item too, named as it was last
    // seen.
    explicit ApplicationProxy(const CFileSpec& application);
    std::optional<CFileSpec> registeredApplication() override { return mRegistered; }
    bool isMissing() override { return !hasFileSpec(); }

    QString name() override;
    QString tooltip() override;
    QIcon icon() override;
    bool expandable() override { return true; }
    int subNodeCount() override { return int(getSuites().size()); }
    ProxyBase* subNodeForIndex(int index) override;
    Dictionary* dictionary() override;
    CFileSpec fileSpec() override;
    bool canOpen() override { return true; }
    bool canForget() override { return true; }
    void doOpen() override;

    const std::vector<std::unique_ptr<ApplicationSuiteProxy>>& getSuites();

private:
    // The file's name where it was last seen, for an item made after the file had gone.
    QString lastSeenName() const;

    // Empty when the file had gone before the item was made.
    SAliasHandle mAppSpec;
    CFileSpec mRegistered;
    aux::smart_ptr<Dictionary> mDictionary;
    std::optional<std::vector<std::unique_ptr<ApplicationSuiteProxy>>> mSuites;
};

class ScriptingAdditionsProxy : public ProxyBase {
public:
    QString name() override;
    QIcon icon() override;
    bool expandable() override { return true; }
    int subNodeCount() override { return int(getSuites().size()); }
    ProxyBase* subNodeForIndex(int index) override;
    bool canOpen() override { return true; }
    bool canPaste() override { return false; }
    void doOpen() override;

    const std::vector<std::unique_ptr<ApplicationSuiteProxy>>& getSuites();

private:
    aux::smart_ptr<Dictionary> mDictionary;
    std::optional<std::vector<std::unique_ptr<ApplicationSuiteProxy>>> mSuites;
};

class ApplicationCommandProxy;

class ApplicationSuiteProxy : public ProxyBase {
public:
    explicit ApplicationSuiteProxy(SDEFDictionary::SuiteEntry* suite) : mSuite(suite) {}

    QString name() override;
    QIcon icon() override;
    bool expandable() override { return true; }
    int subNodeCount() override { return int(getCommands().size()); }
    ProxyBase* subNodeForIndex(int index) override;
    Dictionary* dictionary() override;
    CFileSpec fileSpec() override;
    bool canOpen() override { return true; }
    bool canPaste() override { return false; }
    bool canForget() override;
    void doOpen() override;

    const std::vector<std::unique_ptr<ApplicationCommandProxy>>& getCommands();

private:
    SDEFDictionary::SuiteEntry* mSuite;
    std::optional<std::vector<std::unique_ptr<ApplicationCommandProxy>>> mCommands;
};

class ApplicationCommandProxy : public ProxyBase {
public:
    explicit ApplicationCommandProxy(SDEFDictionary::CommandEntry* command) : mCommand(command) {}

    QString name() override;
    QIcon icon() override;
    Dictionary* dictionary() override;
    const SDEFDictionary::EntryBase* dictEntry() override;
    CFileSpec fileSpec() override;
    bool canOpen() override { return true; }
    bool canPaste() override;
    bool canForget() override;
    void doOpen() override;
    void doPaste() override;

private:
    SDEFDictionary::CommandEntry* mCommand;
};
