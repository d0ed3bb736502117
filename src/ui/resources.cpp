/*
 * Loads the interface's resources from one of three places: a loose folder, an archive built into
 * the program, or an archive file in the folder. All three are read through ResourceSource::read.
 * loadToolkitResources reads the index resource.res, applies its style sheet and fills a
 * process-wide image registry. Layouts loaded afterwards get those images on every widget whose
 * imageName property names one, so the index must be loaded first. Layouts are built by a
 * QUiLoader that substitutes the program's own widget classes, and elements are found by their
 * elementId property.
 */
#include "ui/resources.h"

#include "ui/page_canvas.h"
#include "ui/sheet_preview.h"
#include "ui/tree_view.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <filesystem>

namespace ui {
namespace {

// A function-local static that lives for the whole process; it is filled only by
// loadToolkitResources.
QHash<QString, QImage>& imageRegistry() {
    static QHash<QString, QImage> images;
    return images;
}

// Makes our own element kinds for the class names the layouts use.
class LayoutLoader : public QUiLoader {
public:
    // The base loader names the widgets it creates. The ones made here get the layout's object
    // name by hand.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* widget = nullptr;
        if (className == QLatin1String("QPushButton"))
            widget = new Button(parent);
        else if (className == QLatin1String("QTreeView"))
            widget = new TreeView(parent);
        else if (className == QLatin1String("PageCanvas"))
            widget = new PageCanvas(parent);
        else if (className == QLatin1String("SheetPreview"))
            widget = new SheetPreview(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
        widget->setObjectName(name);
        return widget;
    }
};

// Checks the window itself as well as its descendants. A name missing from the registry gives a
// null image. Widgets that are not labels, buttons or windows are left alone.
void applyImages(QWidget* window) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        const QString name = widget->property("imageName").toString();
        if (name.isEmpty())
            continue;
        const QImage image = resourceImage(name);
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setPixmap(QPixmap::fromImage(image));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setIcon(QIcon(QPixmap::fromImage(image)));
        else if (widget->isWindow())
            widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

} // namespace

ResourceSource::ResourceSource(ResourceMode mode, std::span<const std::byte> compiledIn,
                               std::string password, std::string folder)
    : mode_(mode), folder_(std::move(folder)) {
    // A failed open leaves archive_ empty, and read then returns nothing for every name.
    // Loose-file mode opens no archive.
    if (mode_ == ResourceMode::CompiledIn)
        archive_ = ResourceArchive::fromMemory(compiledIn, password);
    else if (mode_ == ResourceMode::ArchiveFile)
        archive_ = ResourceArchive::fromFile(
            (std::filesystem::path(folder_) / "Folivane.zip").string(), password);
}

// Gives a readable description of where resources come from, naming the folder or the archive's
// path.
std::string ResourceSource::describe() const {
    switch (mode_) {
    case ResourceMode::LooseFiles:
        return "文件夹 " + folder_;
    case ResourceMode::CompiledIn:
        return "程序内置的资源包";
    case ResourceMode::ArchiveFile:
        return "资源包 " + (std::filesystem::path(folder_) / "Folivane.zip").string();
    }
    return {};
}

std::optional<QByteArray> ResourceSource::read(const std::string& name) const {
    if (mode_ == ResourceMode::LooseFiles) {
        // Names are taken relative to the folder, and each file is read whole.
        QFile file(QString::fromStdString((std::filesystem::path(folder_) / name).string()));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    if (!archive_)
        return std::nullopt;
    auto bytes = archive_->read(name);
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

bool loadToolkitResources(const ResourceSource& source) {
    const auto xml = source.read("resource.res");
    if (!xml)
        return false;
    // The root must be a resources element; each child names its file in the entry attribute.
    QXmlStreamReader reader(*xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("resources"))
        return false;
    while (reader.readNextStartElement()) {
        const auto attrs = reader.attributes();
        const std::string entry = attrs.value("entry").toString().toStdString();
        // A later style sheet replaces an earlier one. Without a QApplication the sheet is
        // skipped.
        if (reader.name() == QLatin1String("styleSheet")) {
            if (auto sheet = source.read(entry); sheet && qApp)
                qApp->setStyleSheet(QString::fromUtf8(*sheet));
        } else if (reader.name() == QLatin1String("image")) {
            if (auto bytes = source.read(entry)) {
                QImage image;
                // The format is guessed from the data. An image whose name is already registered
                // replaces the old one, and one that fails to decode is dropped without failing
                // the load.
                if (image.loadFromData(*bytes))
                    imageRegistry().insert(attrs.value("name").toString(), image);
            }
        }
        // Skips the rest of the element, including any children, so the loop sees only the root's
        // direct children.
        reader.skipCurrentElement();
    }
    // Only malformed XML fails at this point; entries that were missing or would not decode were
    // simply skipped.
    return !reader.hasError();
}

// A name that is not registered gives a null QImage.
QImage resourceImage(const QString& name) {
    return imageRegistry().value(name);
}

QWidget* loadLayoutXml(const QByteArray& xml, QWidget* parent) {
    QBuffer buffer;
    buffer.setData(xml);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    LayoutLoader loader;
    QWidget* window = loader.load(&buffer, parent);
    if (window)
        applyImages(window);
    return window;
}

QWidget* loadLayout(const ResourceSource& source, const std::string& name, QWidget* parent) {
    const auto xml = source.read(name);
    return xml ? loadLayoutXml(*xml, parent) : nullptr;
}

std::unique_ptr<QDialog> loadDialog(const ResourceSource& source, const std::string& name,
                                    QWidget* parent) {
    // If the layout is not a dialog, the unique_ptr deletes it on return.
    std::unique_ptr<QWidget> window(loadLayout(source, name, parent));
    if (!qobject_cast<QDialog*>(window.get()))
        return nullptr; // a layout that is no dialog cannot run modally
    return std::unique_ptr<QDialog>(static_cast<QDialog*>(window.release()));
}

// The program's Button connects through clickedBeforeFlip, and other buttons through clicked.
// Anything else, or a missing id, connects nothing. The button is the context object, so the
// connection ends when the button is destroyed.
void onClick(QWidget* window, int id, std::function<void()> action) {
    QWidget* element = elementById(window, id);
    if (auto* button = qobject_cast<Button*>(element))
        QObject::connect(button, &Button::clickedBeforeFlip, button, std::move(action));
    else if (auto* other = qobject_cast<QAbstractButton*>(element))
        QObject::connect(other, &QAbstractButton::clicked, other, std::move(action));
}

// Checks the window first, then its descendants, and the first match wins. For descendants the
// property must convert to an int, so a widget without elementId never matches id 0.
QWidget* elementById(QWidget* window, int id) {
    if (!window)
        return nullptr;
    if (window->property("elementId").toInt() == id)
        return window;
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        bool ok = false;
        if (widget->property("elementId").toInt(&ok) == id && ok)
            return widget;
    }
    return nullptr;
}

} // namespace ui
