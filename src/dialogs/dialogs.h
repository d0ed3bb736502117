#pragma once
// The settings dialog, the about dialog and the outside links.
#include "dialogs/user_settings.h"
#include "ui/resources.h"

#include <optional>
#include <string>
#include <string_view>

namespace dialogs {

inline constexpr std::string_view productPageLink =
    "https://forum.folivane.example/board/atlas-viewer";
inline constexpr std::string_view forumPageLink = "https://forum.folivane.example/";
inline constexpr std::string_view contactLink = "xmpp:support@folivane.example?message";
inline constexpr std::string_view groupLink = "https://group.folivane.example/join/atlas-users";

// Asks the desktop to open the target with its default handler; failures are silent.
void openLink(std::string_view target);

// Shows "config.xml" modally over the main window with `current` checked, its note naming
// `workbookFile`, the workbook the program reads; the choices when the user confirms them,
// nothing when the dialog is cancelled or closed.
std::optional<UserSettings> showSettingsDialog(const ui::ResourceSource& resources,
                                               QWidget* mainWindow, const UserSettings& current,
                                               const std::string& workbookFile = {});

// Shows "about.xml" modally with the version text in ids::aboutVersionText and its two link
// buttons.
void showAboutDialog(const ui::ResourceSource& resources, QWidget* mainWindow,
                     std::string_view versionText);

// Makes a button of `window` open `target` when clicked.
void attachLink(QWidget* window, int elementId, std::string_view target);

} // namespace dialogs
