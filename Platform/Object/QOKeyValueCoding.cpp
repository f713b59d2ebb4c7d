/*
 * Keeps tables of properties, key dependencies and bindings on each class object, and uses them to
 * read and write objects by key or key path. The Add functions fill a class's own tables, and the
 * lookups walk from a class up through its superclasses and combine what they find. Reading and
 * writing try a registered property first, then the built-in handling of dictionaries (and, for
 * reads, arrays), and then the undefined-key methods. Key path calls split the path at a dot and
 * go through the single-key calls for each part.
 */
#include "Platform/Object/QOKeyValueCoding.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"

#include <algorithm>

namespace qo_kvc {

namespace {

// A class's own tables. They are written while the class object is built (before anyone can
// reach the class) and only read afterwards, so readers take no lock.
struct ClassTables {
    std::vector<Property> properties;
    std::vector<std::pair<std::string, std::vector<std::string>>> dependencies;
    std::vector<std::pair<std::string, bool>> bindings;
};

// Creates the tables on first use. If another caller attaches its tables first, the fresh ones are
// deleted and the attached ones are returned, so a class has one set of tables.
ClassTables* TablesForBuilding(QOClass* cls) {
    if (void* t = cls->keyValueInfo()) return static_cast<ClassTables*>(t);
    auto* fresh = new ClassTables; // lives as long as the class object, which is never freed
    if (cls->setKeyValueInfoIfNull(fresh)) return fresh;
    delete fresh;
    return static_cast<ClassTables*>(cls->keyValueInfo());
}

const ClassTables* TablesOf(const QOClass* cls) {
    return static_cast<const ClassTables*>(cls->keyValueInfo());
}

} // namespace

// A name registered twice on the same class keeps one entry, the later one. A superclass's entry
// of that name stays as it is and is hidden by the search order of FindProperty.
void AddProperty(QOClass* cls, Property property) {
    ClassTables* t = TablesForBuilding(cls);
    for (Property& p : t->properties)
        if (p.name == property.name) {
            p = std::move(property);
            return;
        }
    t->properties.push_back(std::move(property));
}

// Repeated declarations for a key add up: {"x", "y"} followed by {"y", "z"} leaves x, y, z.
void AddDependencies(QOClass* cls, std::string key, std::vector<std::string> keyPaths) {
    ClassTables* t = TablesForBuilding(cls);
    for (auto& [k, paths] : t->dependencies)
        if (k == key) {
            for (std::string& p : keyPaths)
                if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(std::move(p));
            return;
        }
    t->dependencies.emplace_back(std::move(key), std::move(keyPaths));
}

void AddBinding(QOClass* cls, std::string name, bool editable) {
    ClassTables* t = TablesForBuilding(cls);
    for (auto& [n, e] : t->bindings)
        if (n == name) {
            e = editable;
            return;
        }
    t->bindings.emplace_back(std::move(name), editable);
}

// The result points into the class's property vector, so it holds only while no further property
// is added to that class.
const Property* FindProperty(const QOClass* cls, std::string_view key) {
    for (const QOClass* c = cls; c; c = c->superclass()) {
        const ClassTables* t = TablesOf(c);
        if (!t) continue;
        for (const Property& p : t->properties)
            if (p.name == key) return &p;
    }
    return nullptr;
}

// Unlike FindProperty this does not stop at the nearest class: a subclass adds to the inherited
// paths and cannot take one away. A path named at several levels appears once.
std::vector<std::string> KeyPathsAffecting(const QOClass* cls, std::string_view key) {
    std::vector<std::string> out;
    for (const QOClass* c = cls; c; c = c->superclass()) {
        const ClassTables* t = TablesOf(c);
        if (!t) continue;
        for (const auto& [k, paths] : t->dependencies) {
            if (k != key) continue;
            for (const std::string& p : paths)
                if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
    }
    return out;
}

std::vector<std::string> ExposedBindingNames(const QOClass* cls) {
    std::vector<const QOClass*> chain;
    for (const QOClass* c = cls; c; c = c->superclass())
        chain.push_back(c);
    std::vector<std::string> out;
    // Walking the chain from its far end puts the root class first. A binding that a subclass
    // names again keeps its inherited position.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ClassTables* t = TablesOf(*it);
        if (!t) continue;
        for (const auto& [name, editable] : t->bindings)
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

bool IsEditableBinding(const QOClass* cls, std::string_view name) {
    for (const QOClass* c = cls; c; c = c->superclass()) {
        const ClassTables* t = TablesOf(c);
        if (!t) continue;
        // The nearest class that names the binding decides, so a subclass can change the inherited
        // answer. A name found nowhere counts as not editable.
        for (const auto& [n, editable] : t->bindings)
            if (n == name) return editable;
    }
    return false;
}

bool IsNullPlaceholder(const QOObject* v) {
    return QOIsNull(v);
}

} // namespace qo_kvc

QOSet* QOKeyPathsForValuesAffectingValueForKey(const QOClass* cls, const QOString* key) {
    QOMutableSet* out = QOMutableSet::set();
    if (!cls || !key) return out;
    for (const std::string& p : qo_kvc::KeyPathsAffecting(cls, key->utf8())) {
        QOStrong<QOString> s = QOStrong<QOString>::Adopt(QOString::newWithUTF8(p.data(), p.size()));
        out->addObject(s.get());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing by key

QOObject* QOObject::valueForKey(const QOString* key) const {
    if (!key) return nullptr;
    // Registered properties come before stored entries, so a dictionary entry with the same name
    // as a registered property cannot be reached here.
    if (const qo_kvc::Property* p = qo_kvc::FindProperty(qoClass(), key->utf8())) return p->get(this);
    if (isKindOfClass(QODictionary::Class()))
        return static_cast<const QODictionary*>(this)->objectForKey(key);
    if (isKindOfClass(QOArray::Class())) {
        // The values of the elements, in order; an element without one gives the null placeholder.
        const auto* array = static_cast<const QOArray*>(this);
        QOMutableArray* out = QOMutableArray::arrayWithCapacity(array->count());
        for (QOObject* element : *array) {
            // An element that is itself an array applies the key to its own elements, so nested
            // arrays give nested results. The placeholder below keeps result positions in step
            // with the source array.
            QOObject* v = element->valueForKey(key);
            out->addObject(v ? v : QONull::null());
        }
        return out;
    }
    return valueForUndefinedKey(key);
}

void QOObject::setValue_forKey(QOObject* value, const QOString* key) {
    if (!key) return;
    if (const qo_kvc::Property* p = qo_kvc::FindProperty(qoClass(), key->utf8())) {
        // A value that does not fit the setter's type (nothing for a number, an object of
        // another class) is not stored.
        if (p->set) p->set(this, value);
        // Returns even when the property is read-only or refuses the value, so neither the
        // dictionary branch nor the undefined-key method sees a key that is registered.
        return;
    }
    if (isKindOfClass(QOMutableDictionary::Class())) {
        static_cast<QOMutableDictionary*>(this)->setObject_forKey(value, key);
        return;
    }
    setValue_forUndefinedKey(value, key);
}

QOObject* QOObject::valueForUndefinedKey(const QOString*) const {
    return nullptr;
}

void QOObject::setValue_forUndefinedKey(QOObject*, const QOString*) {}

// Splits at the first dot and recurses: "a.b.c" reads "a" here and asks its value for "b.c". A
// part without a value ends the walk with null. When a part gives an array, the next key is read
// from its elements.
QOObject* QOObject::valueForKeyPath(const QOString* keyPath) const {
    if (!keyPath) return nullptr;
    std::u16string_view path = keyPath->view();
    size_t dot = path.find(u'.');
    if (dot == std::u16string_view::npos) return valueForKey(keyPath);
    auto first = QOStrong<QOString>::Adopt(QOString::newWithCharacters(path.data(), dot));
    QOObject* v = valueForKey(first.get());
    if (!v) return nullptr;
    auto rest =
        QOStrong<QOString>::Adopt(QOString::newWithCharacters(path.data() + dot + 1, path.size() - dot - 1));
    return v->valueForKeyPath(rest.get());
}

// Splits at the last dot: for "a.b.c" the object at "a.b" is read first and then gets its "c" set.
// Nothing is stored when "a.b" leads to no object.
void QOObject::setValue_forKeyPath(QOObject* value, const QOString* keyPath) {
    if (!keyPath) return;
    std::u16string_view path = keyPath->view();
    size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        setValue_forKey(value, keyPath);
        return;
    }
    auto head = QOStrong<QOString>::Adopt(QOString::newWithCharacters(path.data(), dot));
    QOObject* target = valueForKeyPath(head.get());
    if (!target) return;
    auto last =
        QOStrong<QOString>::Adopt(QOString::newWithCharacters(path.data() + dot + 1, path.size() - dot - 1));
    target->setValue_forKey(value, last.get());
}
