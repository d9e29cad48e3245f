# Our own code builds with warnings on; CI turns them into errors.
function(vontara_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VONTARA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
