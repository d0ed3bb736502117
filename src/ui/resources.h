#pragma once
// Where the layouts, the style sheet and the images come from, and loading layouts from there.
#include "ui/resource_archive.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ui {

enum class ResourceMode : int {
    LooseFiles = 0,  // files in a folder (the current one when the program runs)
    CompiledIn = 1,  // the encrypted archive compiled into the program
    ArchiveFile = 2, // the encrypted archive "Folivane.zip" beside the program
};

class ResourceSource {
public:
    // `compiledIn` must outlive the source. `folder` is the loose-file folder in mode 0 and the
    // program folder in mode 2.
    ResourceSource(ResourceMode mode, std::span<const std::byte> compiledIn, std::string password,
                   std::string folder);

    ResourceMode mode() const { return mode_; }
    std::optional<QByteArray> read(const std::string& name) const;
    // Where the resources are read from, for messages: a folder, an archive file, or the
    // program itself.
    std::string describe() const;

private:
    ResourceMode mode_;
    std::string folder_;
    std::optional<ResourceArchive> archive_;
};

// Loads "resource.res": the style sheet it names is applied to the application and its images
// become available to layouts (property "imageName"). Returns false when it cannot be read.
bool loadToolkitResources(const ResourceSource& source);
QImage resourceImage(const QString& name);

// Builds a window from a layout; nothing when the layout is missing or malformed.
QWidget* loadLayout(const ResourceSource& source, const std::string& name,
                    QWidget* parent = nullptr);
QWidget* loadLayoutXml(const QByteArray& xml, QWidget* parent = nullptr);
// A dialog layout, owned by the caller for one showing; nothing when the layout is missing or
// is not a dialog.
std::unique_ptr<QDialog> loadDialog(const ResourceSource& source, const std::string& name,
                                    QWidget* parent = nullptr);

// The element of a window with the given id (dynamic property "elementId"), or null.
QWidget* elementById(QWidget* window, int id);
template <typename T> T* elementAs(QWidget* window, int id) {
    return qobject_cast<T*>(elementById(window, id));
}

// Runs `action` on every click of the element `id` of `window`.
void onClick(QWidget* window, int id, std::function<void()> action);

} // namespace ui
