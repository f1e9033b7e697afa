# Warnings as errors on the project's own code only.
function(ptx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
