// Resource and control ids of Tessaro.exe.
#pragma once

#define IDI_TESSARO 128
#define IDD_MAIN 129
#define IDD_FINISH 202
#define IDB_BANNER 210

#define IDC_FINISH_LOG_LINK 1005  // finish dialog: opens Tools.log
#define IDC_SCAN_KILL 1008      // hidden: starts and stops the scan-and-kill pass
#define IDC_LINK_FORUM 1009
#define IDC_LINK_SITE 1011
#define IDC_LINK_COMMUNITY 1012
#define IDC_BANNER_TEXT 1017
#define IDC_FINISH_OUTCOME 1019   // finish dialog: completed or stopped
#define IDC_FINISH_OFFER 1022     // finish dialog: the product offer
#define IDC_PLUGIN_LIST 1023    // hidden
#define IDC_LOG_BOX 1024
#define IDC_SCAN_ONLY 1025      // hidden
#define IDC_STOP 1026
#define IDC_START 1027
#define IDC_EXIT 1028
#define IDC_LINK_SELECT_BAD 1029  // hidden
#define IDC_LINK_SELECT_ALL 1030  // hidden
#define IDC_GROUP_REPAIR 1031
#define IDC_GROUP_LOG 1032
#define IDC_REPAIR_LIST 1034
#define IDC_STATUS 1035
#define IDC_GAME_REPAIR 1036
#define IDC_OFFLINE_KIT 1037
#define IDC_START_OFFLINE 1038  // hidden, no handler
