// Child control ids of a view window, shared by the window, its helpers and the tests.
#pragma once

constexpr int kViewListId = 601;
constexpr int kViewAddId = 602;  // "+ New", or "Backup" in the Files view
constexpr int kViewRemoveId = 603;
constexpr int kViewRefreshId = 604;  // also what the frame's Refresh posts
constexpr int kViewUploadId = 605;
constexpr int kViewDownloadId = 606;
constexpr int kViewRestoreId = 607;
constexpr int kViewFindId = 608;
constexpr int kViewStatusId = 609;
constexpr int kTerminalOutputId = 610;
constexpr int kViewTabsId = 611;
constexpr int kTerminalRunId = 612;
constexpr int kViewCommentId = 613;
constexpr int kViewCopyRowId = 614;  // the list's context menu
constexpr int kViewCopyAllId = 615;
constexpr int kViewExportId = 616;
