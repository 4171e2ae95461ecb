# A release build compiles in the documents of the deployment KQ_DEPLOYMENT_DIR names. A directory
# without one of them is refused here, at configure time, with the command that makes it, rather
# than by the build tool later as a file it has no rule for. Each refusal is one line: CMake
# wraps an error's text, except a line that begins with a space.
function(kq_check_deployment dir)
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR " KQ_DEPLOYMENT_DIR: ${dir} is not a directory (make a deployment with velquor-deploy init)")
  endif()
  foreach(document IN ITEMS "channel.json:init" "repository/1.root.json:init" "inventory.json:seed")
    string(REPLACE ":" ";" parts "${document}")
    list(GET parts 0 file)
    list(GET parts 1 command)
    if(NOT EXISTS "${dir}/${file}" OR IS_DIRECTORY "${dir}/${file}")
      message(FATAL_ERROR " KQ_DEPLOYMENT_DIR: ${dir} holds no ${file} (run velquor-deploy ${command} first)")
    endif()
  endforeach()
endfunction()
