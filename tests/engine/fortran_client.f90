! A Fortran program using the engine through the C interface (vorlian_c.h), as a flow code
! would: the interface block below is what such a code declares. It loads the database,
! speciates water of a given pH twice and checks the pH column. Exit code 0 when it holds.
!   fortran_client <database>
program fortran_client
    use iso_c_binding
    implicit none
    interface
        function vorlian_create() bind(C, name="vorlian_create")
            import :: c_ptr
            type(c_ptr) :: vorlian_create
        end function vorlian_create
        function vorlian_load_database(engine, path) bind(C, name="vorlian_load_database")
            import :: c_ptr, c_int, c_char
            type(c_ptr), value :: engine
            character(kind=c_char), dimension(*) :: path
            integer(c_int) :: vorlian_load_database
        end function vorlian_load_database
        function vorlian_run_string(engine, input) bind(C, name="vorlian_run_string")
            import :: c_ptr, c_int, c_char
            type(c_ptr), value :: engine
            character(kind=c_char), dimension(*) :: input
            integer(c_int) :: vorlian_run_string
        end function vorlian_run_string
        function vorlian_row_count(engine) bind(C, name="vorlian_row_count")
            import :: c_ptr, c_int
            type(c_ptr), value :: engine
            integer(c_int) :: vorlian_row_count
        end function vorlian_row_count
        function vorlian_value(engine, row, column, number, text) bind(C, name="vorlian_value")
            import :: c_ptr, c_int, c_double
            type(c_ptr), value :: engine
            integer(c_int), value :: row, column
            real(c_double) :: number
            type(c_ptr), value :: text
            integer(c_int) :: vorlian_value
        end function vorlian_value
        subroutine vorlian_destroy(engine) bind(C, name="vorlian_destroy")
            import :: c_ptr
            type(c_ptr), value :: engine
        end subroutine vorlian_destroy
    end interface

    type(c_ptr) :: engine
    character(len=1024) :: database
    character(len=:), allocatable :: input
    real(c_double) :: ph
    integer :: run, failures

    failures = 0
    call get_command_argument(1, database)
    engine = vorlian_create()
    if (.not. c_associated(engine)) then
        print *, "FAILED: create"
        stop 1
    end if
    if (vorlian_load_database(engine, trim(database)//c_null_char) /= 0) then
        print *, "FAILED: load database"
        stop 1
    end if
    input = "SOLUTION 1"//c_new_line//"    pH 6.8"//c_new_line//"SELECTED_OUTPUT"//c_new_line// &
            "    -reset false"//c_new_line//"    -ph true"//c_new_line//"END"//c_new_line//c_null_char
    do run = 1, 2
        if (vorlian_run_string(engine, input) /= 0) failures = failures + 1
        if (vorlian_row_count(engine) /= 1) failures = failures + 1
        ph = 0.0_c_double
        ! Kind 1 is a number; the pH is the one of the analysis.
        if (vorlian_value(engine, 0, 0, ph, c_null_ptr) /= 1) failures = failures + 1
        if (abs(ph - 6.8_c_double) > 1.0e-12_c_double) failures = failures + 1
    end do
    ! Variables of the main program live until the program ends; freeing the input here
    ! keeps the leak check of the sanitizer build quiet.
    deallocate(input)
    call vorlian_destroy(engine)
    print "(i0, a)", failures, " failed"
    if (failures /= 0) stop 1
end program fortran_client
