#pragma once
// Pasteboards: named stores of typed data that windows use to copy, paste and drag.
//
// A pasteboard holds an ordered list of declared types and, for each, the bytes written under
// it. Writing follows the platform's order: declare the types (which empties the board and
// counts one change), then set the data of each. Strings are kept as UTF-8, property lists as
// XML property lists, any other data as given.
//
// The standard boards:
// - general: the system clipboard (QClipboard). What this process writes is published there at
//   once; what another program puts there is read back through the same type names.
// - find: the find string, kept in the process; mirrored into the system's find buffer where
//   the platform has one.
// - drag: the data of the drag in progress. A drag source writes it and hands makeMimeData()
//   to QDrag; a drop target loads the QMimeData of the event with readMimeData().
// Any other name makes a board private to this process, kept until releaseGlobally().
//
// Type names map onto MIME types: the string type onto text/plain, the file-names and URL
// types onto text/uri-list, every other name onto a private MIME type that spells the name
// reversibly (mimeTypeForType/typeForMimeType). Data of MIME types that name no pasteboard
// type is ignored when reading, never an error.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QMimeData;

namespace AppKit {

// Names of the standard pasteboards.
inline const QString GeneralPboard = QStringLiteral("NSGeneralPboard");
inline const QString FindPboard = QStringLiteral("NSFindPboard");
inline const QString DragPboard = QStringLiteral("NSDragPboard");

// Standard type names. The file-names type holds a property list: an array of absolute paths.
// The URL type holds a property list: an array of the URL's text and the text of its base
// (empty); its string is the URL's text.
inline const QString StringPboardType = QStringLiteral("NSStringPboardType");
inline const QString FilenamesPboardType = QStringLiteral("NSFilenamesPboardType");
inline const QString URLPboardType = QStringLiteral("NSURLPboardType");
// Links with their titles, as a web page's link is dragged: a property list of two arrays, the
// URLs' texts and their titles. It travels as this desktop's form of the same, "text/x-moz-url"
// (UTF-16, each URL and then its title on a line of its own).
inline const QString WebURLsWithTitlesPboardType = QStringLiteral("WebURLsWithTitlesPboardType");

class Pasteboard : public QObject {
    Q_OBJECT
public:
    static Pasteboard* general();
    static Pasteboard* find();
    static Pasteboard* drag();
    // The pasteboard of that name, made on first use and kept for the process.
    static Pasteboard* withName(const QString& name);
    // A new pasteboard whose name no other has.
    static Pasteboard* withUniqueName();

    ~Pasteboard() override;

    const QString& name() const { return m_name; }
    // Forgets a named pasteboard: the next withName() of its name makes a new one. The board
    // itself is deleted at the next turn of the event loop. The standard boards stay.
    void releaseGlobally();

    // Empties the board, declares `types` (duplicates dropped) and answers the new change count.
    // `owner` is kept only as the writer's identity: data is never asked for later.
    int declareTypes(const QStringList& types, QObject* owner = nullptr);
    // Adds the types not yet declared, keeping the data already written; answers the change
    // count (unchanged).
    int addTypes(const QStringList& types, QObject* owner = nullptr);
    // Empties the board; answers the new change count.
    int clearContents();
    QObject* owner() const { return m_owner; }

    // The declared types, in order (for data from another program: the types its MIME data
    // maps onto).
    QStringList types();
    // The first of `types` the board holds, or a null string.
    QString availableTypeFromArray(const QStringList& types);
    // Counts every change of contents: declarations, clearing, and new data from elsewhere.
    int changeCount() const { return m_changeCount; }

    // Writing fails (false) when the type has not been declared.
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    // Fails as well when the value has no property-list form.
    bool setPropertyList(const QVariant& propertyList, const QString& type);

    // Reading answers a null value when the board does not hold the type.
    QByteArray dataForType(const QString& type);
    QString stringForType(const QString& type);
    // An invalid QVariant also when the data is no property list.
    QVariant propertyListForType(const QString& type);

    // The contents as MIME data, for QDrag or the clipboard; the caller owns it.
    QMimeData* makeMimeData() const;
    // Replaces the contents with what `mime` carries (a drop, or data of another program);
    // counts one change. A null `mime` empties the board.
    void readMimeData(const QMimeData* mime);

    // The MIME type a pasteboard type travels as, and the pasteboard type a MIME type stands
    // for (null when it stands for none).
    static QString mimeTypeForType(const QString& type);
    static QString typeForMimeType(const QString& mimeType);

    // Whether the system clipboard holds text, and whether it holds file or web addresses, for
    // enabling the paste commands. Looked at once and again each time the clipboard changes,
    // never while a menu validates: on X11 each look asks the program that owns the clipboard
    // and waits for its answer.
    static bool clipboardHoldsText();
    static bool clipboardHoldsURLs();

private:
    enum class Mirror { None, Clipboard, FindBuffer };
    struct Entry {
        QString type;
        QByteArray data;
        bool hasData = false;
    };

    Pasteboard(const QString& name, Mirror mirror, QObject* parent);
    static Pasteboard* named(const QString& name, Mirror mirror);

    Entry* entry(const QString& type);
    void publish();
    void systemChanged();
    bool foreignContents() const;
    void loadFromSystem();
    void replaceFrom(const QMimeData* mime);

    QString m_name;
    Mirror m_mirror;
    QVector<Entry> m_entries;
    QPointer<QObject> m_owner;
    int m_changeCount = 0;
    // The MIME data this board last gave the system; anything else there came from elsewhere.
    const QMimeData* m_published = nullptr;
    bool m_publishing = false;
};

}  // namespace AppKit
