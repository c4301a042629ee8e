@echo off
rem Mystic upload tester, kept for set-ups that already name it (File Base Settings, Test Uploads).
rem New set-ups give the board quorvine.exe's own command line instead (see
rem README.txt): cmd takes names holding & ^ % or ! apart before this script
rem sees them, while quorvine.exe started directly gets them whole.
rem Always ends with 0; what QUORVINE reports goes to quorvine-hook.log in the
rem work directory.
setlocal DisableDelayedExpansion

rem Options that go before --archive, as the sysop chooses them: set
rem QUORVINE_OPTIONS=--keep-layout in the board's environment.
rem The directory that holds quorvine.cfg and quorvine.bad.
set "QUORVINE_WORK=C:\QUORVINE"

set "QUORVINE=%~dp0quorvine.exe"
set "HOOK_LOG=%QUORVINE_WORK%\quorvine-hook.log"
>>"%HOOK_LOG%" echo quorvine-mystic.cmd: cmd splits an upload name holding ^& ^^ or ^! before this script starts, so such an upload can be lost; give the board the direct line of README.txt instead
if "%~1"=="" exit /b 0
"%QUORVINE%" -C "%QUORVINE_WORK%" --quiet --exit-zero %QUORVINE_OPTIONS% --archive "%~1" 2>>"%HOOK_LOG%" >nul
if not errorlevel 1 exit /b 0
>>"%HOOK_LOG%" echo %~1: left as it is: quorvine could not be run (status %ERRORLEVEL%)
exit /b 0
