#include "Views/QVXSourceList/QVXSourceListSupport.h"

#include <QAbstractItemModel>

namespace QVX::SourceListSupport {

int RoleForKey(const QAbstractItemModel* model, const QByteArray& key, int fallback)
{
    if (model) {
        const QHash<int, QByteArray> names = model->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (it.value() == key)
                return it.key();
    }
    return fallback;
}

}  // namespace QVX::SourceListSupport
