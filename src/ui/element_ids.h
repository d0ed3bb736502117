#pragma once
// Element ids shared by the layouts and the code.
namespace ids {
// Main window.
constexpr int catalogueTree = 1;
constexpr int pageBox = 2;
constexpr int pageCountBox = 3;
constexpr int pagePicture = 4;
constexpr int settingsButton = 5;
constexpr int dateText = 6;
constexpr int printButton = 7;
constexpr int saveImageButton = 8;
constexpr int aboutButton = 10;
constexpr int previousPageButton = 11;
constexpr int nextPageButton = 12;
constexpr int statusLine = 13;
constexpr int editionText = 17;
constexpr int cataloguePanel = 21;
constexpr int cataloguePanelButton = 22;
constexpr int outlinePanel = 23;
constexpr int helpPanel = 24;
constexpr int outlinePanelButton = 25;
constexpr int helpPanelButton = 26;
constexpr int outlineEdge = 27;
constexpr int outlineTree = 28;
constexpr int pathEditorButton = 29;
constexpr int forumButton = 30;
constexpr int contactButton = 31;
constexpr int keepOnTopButton = 32;
constexpr int groupButton = 37;
constexpr int zoomBox = 38;
constexpr int catalogueSearchBox = 39;
constexpr int recentButton = 44;
constexpr int findBar = 45;
constexpr int findBox = 46;
constexpr int findCount = 47;
constexpr int findPreviousButton = 48;
constexpr int findNextButton = 49;
constexpr int findCloseButton = 50;
constexpr int outlineTabs = 51;
constexpr int thumbnailList = 52;
constexpr int fullTextBox = 53;
constexpr int fullTextResults = 54;
constexpr int openButton = 56;
constexpr int continuousButton = 57;
constexpr int printDialogButton = 58;
constexpr int toolsButton = 79; // 工具: the menu of the tools for part of a sheet
constexpr int myBookmarkList = 81;
constexpr int exportBookmarksButton = 82;
constexpr int importBookmarksButton = 83;
constexpr int removeBookmarkButton = 84;
constexpr int inForceOnlyCheck = 85; // 只显示现行图集: the catalogue search's filter
constexpr int statusLink = 86;       // beside the status line: opens the atlas it names
constexpr int standingBanner = 87;   // over the page: the open atlas is no longer in force
// About dialog.
constexpr int aboutVersionText = 14;
constexpr int productPageButton = 15;
constexpr int aboutForumButton = 20;
// Settings dialog.
constexpr int thinLinesCheck = 40;
constexpr int outlineAtStartCheck = 41;
constexpr int reopenLastAtlasCheck = 42;
constexpr int settingsButtons = 43;
constexpr int settingsNote = 55;
constexpr int colourModeBox = 77;
constexpr int snapshotDpiBox = 78;
// Print dialog.
constexpr int printerBox = 59;
constexpr int copiesBox = 60;
constexpr int pagesCurrentChoice = 61;
constexpr int pagesAllChoice = 62;
constexpr int pagesRangeChoice = 63;
constexpr int pagesRangeBox = 64;
constexpr int paperBox = 65;
constexpr int orientationBox = 66;
constexpr int scaleBox = 67;
constexpr int scalePercentBox = 68;
constexpr int printAreaBox = 69;
constexpr int tileCheck = 70;
constexpr int overlapBox = 71;
constexpr int marksCheck = 72;
constexpr int sheetPreview = 73;
constexpr int sheetCount = 74;
constexpr int printProgress = 75;
constexpr int printButtons = 76;
// Path editor dialog.
constexpr int atlasIdBox = 33;
constexpr int atlasPathBox = 34;
constexpr int browseButton = 35;
constexpr int saveButton = 36;
} // namespace ids
