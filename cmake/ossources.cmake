# Code for one operating system lives in files named for it: *_win.cpp for Windows, *_unix.cpp
# for the others. Callers include the shared header only; the build picks the file.
#   polyvane_keep_sources_for_this_os(<list variable>)
function(polyvane_keep_sources_for_this_os var)
    set(sources ${${var}})
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_unix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
    endif()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
