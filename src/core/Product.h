#pragma once
// The product's fixed names and build-time texts, declared once. They come from
// the build's settings (TESSELLON_PRODUCT_NAME and the maker's texts) through
// the generated ProductTexts.h, in Windows code page 1252:
//
//   ProductName     application title, mutex name, error caption, string 1,
//                   dialog heading
//   SettingsKey     "Software\" and the product name
//   PolicyKey       "Software\Policies\" and the product name, in either hive
//   CompanyName, LegalCopyright   as in the version block
//   CreditLine      the dialog's credit line ("by " and the maker's name unless set)
//   LinkText        the link's text
//   LinkUrl         the address the link opens (at most 512 bytes)
#include "ProductTexts.h"
