#pragma once
// The rows of the manifest sheet's applications list or scripting additions list, read from
// the manifest: one top row per application or addition, and under it the commands the script
// sends to it, looked up in its dictionary when the row is first opened. The model refers to
// the manifest's event sets, so the manifest outlives the model's entries (setManifest(nullptr)
// lets them go).

#include "monitors/Manifest.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>
#include <vector>

class ManifestListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { Applications, Additions };

    // A command of an entry's dictionary that the script sends.
    struct Command {
        const SDEFDictionary::EntryBase* entry = nullptr;
        AppleEventSpec event{};  // the command's event, to find it again in a viewer's own dictionary
        QIcon icon;
    };
    // An application or a scripting addition.
    struct Entry {
        CFileSpec file;
        aux::smart_ptr<Dictionary> dictionary;  // none when it could not be had
        const AppleEventSpecSet* events = nullptr;
        QString name;
        QIcon icon;
        bool commandsLookedUp = false;
        std::vector<Command> commands;

        // The entry has commands to show (they may still be found to be none).
        bool canOpen() const { return dictionary && events && !events->empty(); }
    };

    ManifestListModel(Kind kind, const QString& title, QObject* parent = nullptr);

    // What draws a command row's icon (a function's when `function`): the dictionary windows'
    // painter, handed over by the program as it starts, so that a command looks the same here as
    // in a dictionary. Without one a command row has no icon.
    using CommandIconSource = std::function<QIcon(bool function)>;
    static void setCommandIconSource(CommandIconSource source);

    Kind kind() const { return mKind; }
    // Shows the applications or additions of `manifest`; none for null.
    void setManifest(const Manifest* manifest);

    // The entry of a top row, or of a command row's top row; null for no row.
    const Entry* entryAt(const QModelIndex& index) const;
    // The command of a command row; null for a top row.
    const Command* commandAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // A top row's commands are looked up when the row is first opened.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Top rows carry no internal id; a command row carries its top row's number plus one.
    static constexpr quintptr kTopRow = 0;

    const Kind mKind;
    const QString mTitle;
    std::vector<Entry> mEntries;
};
