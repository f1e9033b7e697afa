# Checks the built module from the outside, as a loader or a packager sees it:
# its dynamic symbol table holds exactly the six entry points and the
# ptxplat_* functions of the public header, and its .plaintx_module section
# holds the module properties. The fault injector of the test build is not
# in it: no symbol of it, and none of its messages.
#
#   cmake -DMODULE=libplaintx.so -DHEADER=plaintx.h -DNM=nm -DOBJCOPY=objcopy
#         -DWORK=dir -P check_module.cmake

foreach(var MODULE HEADER NM OBJCOPY WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_module.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)

# The platform functions a host may call, as the header declares them.
file(READ ${HEADER} header)
string(REGEX MATCHALL "[^A-Za-z0-9_]ptxplat_[A-Za-z0-9_]+[ \t]*\\(" decls "${header}")
set(expected GETFILTERINFO GETFILTERPREF OPENTEXTIMPORT GETTEXTIMPORTTOKEN CLOSETEXTIMPORT DISPDIALOG)
foreach(decl IN LISTS decls)
  string(REGEX REPLACE "^[^A-Za-z0-9_](ptxplat_[A-Za-z0-9_]+).*$" "\\1" name "${decl}")
  list(APPEND expected ${name})
endforeach()
list(REMOVE_DUPLICATES expected)
list(SORT expected)
list(LENGTH expected count)
if(count LESS 7)
  message(FATAL_ERROR "found no ptxplat_ functions in ${HEADER}")
endif()
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  exported: ${exported}\n  expected: ${expected}")
endif()

execute_process(COMMAND ${NM} -C ${MODULE} OUTPUT_VARIABLE allSymbols ERROR_QUIET)
string(REGEX MATCHALL "[^\n]*(fault_probe|FaultInjector|FaultPlan)[^\n]*" faultSymbols "${allSymbols}")
file(STRINGS ${MODULE} faultTexts REGEX "FaultInjector")
if(faultSymbols OR faultTexts)
  message(FATAL_ERROR "the shipped module carries the fault injector:\n  ${faultSymbols}${faultTexts}")
endif()

set(dump ${WORK}/plaintx_module_section.txt)
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.plaintx_module ${MODULE} ${dump}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${dump})
  message(FATAL_ERROR "no .plaintx_module section in ${MODULE}")
endif()
file(READ ${dump} section)
set(properties
"name=PLAINTX
description=VREN Ascii Text=plaintx,TXT
exetype=WINDOWS 2.01
heapsize=10000
data=SINGLE
export=1 GETFILTERINFO
export=2 GETFILTERPREF
export=3 OPENTEXTIMPORT
export=4 GETTEXTIMPORTTOKEN
export=5 CLOSETEXTIMPORT
export=6 DISPDIALOG
")
if(NOT section STREQUAL properties)
  message(FATAL_ERROR "module properties differ\n--- section:\n${section}--- expected:\n${properties}")
endif()
message(STATUS "${MODULE}: ${count} exports and the module properties as they should be")
