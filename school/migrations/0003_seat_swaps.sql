-- SPDX-License-Identifier: MIT
-- A class's seats are told apart at the end of each statement rather than at each row, so one
-- statement may move two students through each other's seats (a swap, a shift along the row)
-- and what it leaves is still one student a seat. A seat two students would keep is refused
-- as before, with the same SQLSTATE (23505).
ALTER TABLE school.enrolment DROP CONSTRAINT enrolment_class_id_seat_key;
ALTER TABLE school.enrolment ADD CONSTRAINT enrolment_class_id_seat_key UNIQUE (class_id, seat)
    DEFERRABLE INITIALLY IMMEDIATE;
