// Control ids of the login window, shared with its tests and the end-to-end scripts.
#pragma once

enum LoginControl : int {
    kAddressEdit = 101,
    kUserEdit = 102,
    kPasswordEdit = 103,
    kConnectButton = 104,
    kNeighborList = 105,
    kDiscoveryLabel = 106,
    kUnencryptedCheck = 107,
    kTitleText = 108,
    kDetailsEdit = 110,
    kStatusEdit = 111,
    kListHeading = 112,
    kDetailsHeading = 113,
    kTlsKeyButton = 114,
    kSubtitleText = 1108,
};
