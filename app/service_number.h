// The customer-service QQ number shown in the title line and in the finish dialog.
#pragma once

constexpr wchar_t kServiceNumber[] = L"800061830";
