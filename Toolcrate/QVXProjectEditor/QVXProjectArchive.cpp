#include "QVXProjectEditor/QVXProjectArchive.h"

#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

namespace QVXProjectArchive {
namespace {

const QString kKindKey = QStringLiteral("kind");
const QString kKind = QStringLiteral("QVXProject");
const QString kVersionKey = QStringLiteral("version");
const QString kTopKey = QStringLiteral("top");
const QString kObjectsKey = QStringLiteral("objects");
const QString kClassKey = QStringLiteral("class");
const QString kParentKey = QStringLiteral("parent");
const QString kPathKey = QStringLiteral("path");
const QString kFilePatternKey = QStringLiteral("filePattern");
const QString kFolderPatternKey = QStringLiteral("folderPattern");
const QString kNameKey = QStringLiteral("name");
const QString kSubItemsKey = QStringLiteral("subItems");

const QString kFileClass = QStringLiteral("QVXProjectFileModel");
const QString kFolderClass = QStringLiteral("QVXProjectFolderModel");
const QString kGroupClass = QStringLiteral("QVXProjectGroupModel");
const QString kRootClass = QStringLiteral("QVXProjectRootGroupModel");

constexpr qlonglong kVersion = 1;
// Groups within groups deeper than this are refused both ways, so that every project saved can
// be read back.
constexpr int kMaxDepth = 1000;

QString tr(const char* text)
{
    return QCoreApplication::translate("QVXProjectArchive", text);
}

// Writes each node's record into one list, a group's children after it.
class Archiver {
public:
    bool add(QVXProjectAbstractModel* node, qlonglong parent, int depth, qlonglong* reference)
    {
        if (depth > kMaxDepth)
            return false;
        *reference = mObjects.size();
        mObjects.append(QVariant());
        QVariantMap record;
        if (parent >= 0)
            record.insert(kParentKey, parent);
        if (auto* group = qobject_cast<QVXProjectGroupModel*>(node)) {
            record.insert(kClassKey, qobject_cast<QVXProjectRootGroupModel*>(node) ? kRootClass : kGroupClass);
            record.insert(kNameKey, group->name());
            QVariantList items;
            for (const QVXProjectModelPtr& child : group->subItems()) {
                qlonglong childReference = -1;
                if (!add(child.data(), *reference, depth + 1, &childReference))
                    return false;
                items.append(childReference);
            }
            record.insert(kSubItemsKey, items);
        } else if (auto* file = qobject_cast<QVXProjectFileModel*>(node)) {
            record.insert(kPathKey, file->path());
            if (auto* folder = qobject_cast<QVXProjectFolderModel*>(node)) {
                record.insert(kClassKey, kFolderClass);
                // An absent pattern is no key.
                if (!folder->filePattern().isEmpty())
                    record.insert(kFilePatternKey, folder->filePattern());
                if (!folder->folderPattern().isEmpty())
                    record.insert(kFolderPatternKey, folder->folderPattern());
            } else {
                record.insert(kClassKey, kFileClass);
            }
        }
        mObjects[*reference] = record;
        return true;
    }

    QVariantList objects() const { return mObjects; }

private:
    QVariantList mObjects;
};

bool IsReference(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong;
}

// Builds the tree from the records, each taken once.
class Unarchiver {
public:
    explicit Unarchiver(const QVariantList& objects) : mObjects(objects), mTaken(objects.size(), false) {}

    QSharedPointer<QVXProjectRootGroupModel> root(const QVariant& top)
    {
        const QVariantMap* record = take(top, -1, 0);
        if (!record)
            return {};
        if (record->value(kClassKey).toString() != kRootClass) {
            fail(tr("its top item is no project"));
            return {};
        }
        auto root = QVXProjectRootGroupModel::rootGroupModel();
        mReferenceOf.insert(root.data(), top.toLongLong());
        if (!fillGroup(root.data(), *record, 0))
            return {};
        return root;
    }

    QString error() const { return mError; }

private:
    void fail(const QString& reason)
    {
        if (mError.isEmpty())
            mError = reason;
    }

    // The record a reference leads to, claimed for a node listed by `parent` (-1: the top).
    const QVariantMap* take(const QVariant& reference, qlonglong parent, int depth)
    {
        if (depth > kMaxDepth) {
            fail(tr("its groups are nested too deeply"));
            return nullptr;
        }
        if (!IsReference(reference) || reference.toLongLong() < 0 || reference.toLongLong() >= mObjects.size()) {
            fail(tr("an item refers to nothing in the file"));
            return nullptr;
        }
        const qsizetype at = qsizetype(reference.toLongLong());
        if (mTaken[at]) {
            fail(tr("an item is listed twice"));
            return nullptr;
        }
        mTaken[at] = true;
        if (mObjects[at].typeId() != QMetaType::QVariantMap) {
            fail(tr("an item is no record"));
            return nullptr;
        }
        const QVariantMap* record = static_cast<const QVariantMap*>(mObjects[at].constData());
        const QVariant ownParent = record->value(kParentKey);
        const bool parentAgrees = parent < 0 ? !record->contains(kParentKey)
                                             : IsReference(ownParent) && ownParent.toLongLong() == parent;
        if (!parentAgrees) {
            fail(tr("an item names another parent than the group that lists it"));
            return nullptr;
        }
        if (record->value(kClassKey).typeId() != QMetaType::QString) {
            fail(tr("an item has no kind"));
            return nullptr;
        }
        return record;
    }

    bool fillGroup(QVXProjectGroupModel* group, const QVariantMap& record, int depth)
    {
        if (record.value(kNameKey).typeId() != QMetaType::QString) {
            fail(tr("a group has no name"));
            return false;
        }
        const QVariant items = record.value(kSubItemsKey);
        if (items.typeId() != QMetaType::QVariantList) {
            fail(tr("a group has no list of items"));
            return false;
        }
        QVXProjectModelList children;
        for (const QVariant& reference : items.toList()) {
            QVXProjectModelPtr child = node(reference, mReferenceOf.value(group, -1), depth + 1);
            if (!child)
                return false;
            children.append(child);
        }
        group->restoreList(children);
        return true;
    }

    QVXProjectModelPtr node(const QVariant& reference, qlonglong parent, int depth)
    {
        const QVariantMap* record = take(reference, parent, depth);
        if (!record)
            return {};
        const QString kind = record->value(kClassKey).toString();
        if (kind == kGroupClass) {
            auto group = QVXProjectGroupModel::projectGroupModelWithName(record->value(kNameKey).toString());
            mReferenceOf.insert(group.data(), reference.toLongLong());
            if (!fillGroup(group.data(), *record, depth))
                return {};
            return group;
        }
        if (kind == kFileClass || kind == kFolderClass) {
            const QVariant path = record->value(kPathKey);
            if (path.typeId() != QMetaType::QString || !QDir::isAbsolutePath(path.toString())) {
                fail(tr("an item has no full path"));
                return {};
            }
            const QString cleaned = QDir::cleanPath(path.toString());
            if (kind == kFolderClass)
                return QVXProjectFolderModel::projectFolderModelWithPath(cleaned);
            return QVXProjectFileModel::projectFileModelWithPath(cleaned);
        }
        fail(tr("an item is of an unknown kind (“%1”)").arg(kind));
        return {};
    }

    const QVariantList& mObjects;
    QVector<bool> mTaken;
    QHash<const QVXProjectAbstractModel*, qlonglong> mReferenceOf;
    QString mError;
};

}  // namespace

QVariant archivedRoot(QVXProjectRootGroupModel* root)
{
    Archiver archiver;
    qlonglong top = -1;
    if (!root || !archiver.add(root, -1, 0, &top))
        return {};
    return QVariantMap{{kKindKey, kKind}, {kVersionKey, kVersion}, {kTopKey, top}, {kObjectsKey, archiver.objects()}};
}

QSharedPointer<QVXProjectRootGroupModel> unarchivedRoot(const QVariant& archive, QString* error)
{
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QSharedPointer<QVXProjectRootGroupModel>();
    };
    if (archive.typeId() != QMetaType::QVariantMap)
        return refuse(tr("The file is not a project."));
    const QVariantMap map = archive.toMap();
    if (map.value(kKindKey).typeId() != QMetaType::QString || map.value(kKindKey).toString() != kKind)
        return refuse(tr("The file is not a project."));
    const QVariant version = map.value(kVersionKey);
    if (!IsReference(version) || version.toLongLong() < 1)
        return refuse(tr("The project file is damaged: it has no version."));
    if (version.toLongLong() > kVersion)
        return refuse(tr("The project was saved by a newer version of the program."));
    if (map.value(kObjectsKey).typeId() != QMetaType::QVariantList)
        return refuse(tr("The project file is damaged: it holds no items."));
    const QVariantList objects = map.value(kObjectsKey).toList();
    Unarchiver unarchiver(objects);
    auto root = unarchiver.root(map.value(kTopKey));
    if (!root)
        return refuse(tr("The project file is damaged: %1.").arg(unarchiver.error()));
    return root;
}

QByteArray dataOfRoot(QVXProjectRootGroupModel* root, QString* error)
{
    const QVariant archive = archivedRoot(root);
    QByteArray bytes;
    if (!archive.isValid()) {
        if (error)
            *error = tr("The project's groups are nested too deeply to be saved.");
        return {};
    }
    if (Foundation::WritePropertyList(archive, Foundation::PropertyListFormat::XML, bytes) != noErr) {
        if (error)
            *error = tr("The project could not be written as a property list.");
        return {};
    }
    return bytes;
}

QSharedPointer<QVXProjectRootGroupModel> rootFromData(const QByteArray& data, QString* error)
{
    QVariant archive;
    if (Foundation::ReadPropertyList(data, archive) != noErr) {
        if (error)
            *error = tr("The file is not a project.");
        return {};
    }
    return unarchivedRoot(archive, error);
}

}  // namespace QVXProjectArchive
