# The product's name and the maker's texts: UTF-8 cache values, turned into
# one generated header (ProductTexts.h) that the program and the resource
# script both include, so that each text arrives exactly as written here; the
# installer script includes the same texts from ProductTexts.nsh.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TESSELLON_PRODUCT_NAME "Tessellon" CACHE STRING
    "Product name: title, mutex, registry key, string 1, version block, manifest, dialog heading")
set(TESSELLON_COMPANY_NAME "Tessellon Project" CACHE STRING "Maker's name (version block, credit line)")
set(TESSELLON_LEGAL_COPYRIGHT "" CACHE STRING "Maker's legal notice; empty: \"Copyright © 2026 \" and the maker's name")
set(TESSELLON_CREDIT_LINE "" CACHE STRING "Credit line in the dialog; empty: \"by \" and the maker's name")
set(TESSELLON_LINK_TEXT "tessellon.example.org" CACHE STRING "Link text shown in the dialog")
set(TESSELLON_LINK_URL "https://tessellon.example.org/" CACHE STRING "Address the dialog's link opens")

set(TESSELLON_CREDIT_LINE_TEXT "${TESSELLON_CREDIT_LINE}")
if(TESSELLON_CREDIT_LINE_TEXT STREQUAL "")
  set(TESSELLON_CREDIT_LINE_TEXT "by ${TESSELLON_COMPANY_NAME}")
endif()
set(TESSELLON_LEGAL_COPYRIGHT_TEXT "${TESSELLON_LEGAL_COPYRIGHT}")
if(TESSELLON_LEGAL_COPYRIGHT_TEXT STREQUAL "")
  set(TESSELLON_LEGAL_COPYRIGHT_TEXT "Copyright © 2026 ${TESSELLON_COMPANY_NAME}")
endif()

set(TESSELLON_TEXTS_DIR ${CMAKE_BINARY_DIR}/generated)
set(TESSELLON_TEXTS_SCRIPT ${CMAKE_SOURCE_DIR}/tools/product_texts.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSELLON_TEXTS_SCRIPT})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${TESSELLON_TEXTS_SCRIPT} ${TESSELLON_TEXTS_DIR}/ProductTexts.h
          --nsis=${TESSELLON_TEXTS_DIR}/ProductTexts.nsh
          "PRODUCT_NAME=${TESSELLON_PRODUCT_NAME}"
          "COMPANY_NAME=${TESSELLON_COMPANY_NAME}"
          "LEGAL_COPYRIGHT=${TESSELLON_LEGAL_COPYRIGHT_TEXT}"
          "CREDIT_LINE=${TESSELLON_CREDIT_LINE_TEXT}"
          "LINK_TEXT=${TESSELLON_LINK_TEXT}"
          "LINK_URL=${TESSELLON_LINK_URL}"
  RESULT_VARIABLE TESSELLON_TEXTS_RESULT
  ERROR_VARIABLE TESSELLON_TEXTS_ERROR)
if(NOT TESSELLON_TEXTS_RESULT EQUAL 0)
  message(FATAL_ERROR "The build's texts cannot be used:\n${TESSELLON_TEXTS_ERROR}")
endif()
