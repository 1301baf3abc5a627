# The stream example in qxid.h compiles as C and as C++, warnings as errors:
# it is cut from the header's comment and wrapped in a function taking path.
#
# cmake -DHEADER=qxid.h -DINCLUDE=dir -DCC=... -DCXX=... -DWORK=dir -P header_example.cmake
file(READ ${HEADER} header)
string(FIND "${header}" " *        QxHandle h = qxAlloc" first)
string(FIND "${header}" "qxFree(h);" last)
if(first EQUAL -1 OR last EQUAL -1)
  message(FATAL_ERROR "no stream example in ${HEADER}")
endif()
math(EXPR length "${last} + 10 - ${first}")
string(SUBSTRING "${header}" ${first} ${length} example)
string(REGEX REPLACE "(^|\n) \\*        " "\\1" example "${example}")
file(MAKE_DIRECTORY ${WORK})
set(source "#include <qxid/qxid.h>\n#include <string.h>\nvoid identify(const char *path);\nvoid identify(const char *path) {\n${example}\n}\n")
file(WRITE ${WORK}/example.c "${source}")
file(WRITE ${WORK}/example.cpp "${source}")
foreach(compiler IN ITEMS "${CC};-std=c11;${WORK}/example.c" "${CXX};-std=c++20;${WORK}/example.cpp")
  execute_process(COMMAND ${compiler} -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I${INCLUDE}
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "the header's stream example does not compile (${compiler}):\n${errors}\n${source}")
  endif()
endforeach()
