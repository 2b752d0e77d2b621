-- SPDX-License-Identifier: MIT
-- A trial school for the schema: one person of each kind, two classes of this term and one of
-- a term handed in and locked. Run by a superuser after school-migrate; the logins get their
-- passwords afterwards (scripts/server sets random ones).
--
--   login        groups     what is theirs
--   teacher1     teacher    301 國文
--   teacher2     teacher    302 國文, 301 數學, 201 國文 (last term, locked)
--   homeroom301  導師       class 301
--   homeroom302  導師       class 302
--   office1      教務處
--   admin1       admin
DO $$
DECLARE
    r text[];
BEGIN
    FOREACH r SLICE 1 IN ARRAY ARRAY[['teacher1', 'teacher'], ['teacher2', 'teacher'],
                                     ['homeroom301', '導師'], ['homeroom302', '導師'],
                                     ['office1', '教務處'], ['admin1', 'admin']] LOOP
        IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = r[1]) THEN
            EXECUTE format('CREATE ROLE %I LOGIN', r[1]);
        END IF;
        EXECUTE format('GRANT %I TO %I', r[2], r[1]);
    END LOOP;
END
$$;

BEGIN;
INSERT INTO school.school (name) OVERRIDING SYSTEM VALUE VALUES ('示範國民中學');
INSERT INTO school.person (login, school_id, display_name) VALUES
    ('teacher1', 1, '王老師'), ('teacher2', 1, '李老師'),
    ('homeroom301', 1, '陳導師'), ('homeroom302', 1, '林導師'),
    ('office1', 1, '教務處張組長'), ('admin1', 1, '資訊組黃老師');
INSERT INTO school.term (school_id, year, half) VALUES (1, 115, '上'), (1, 114, '下');
INSERT INTO school.class (term_id, name, homeroom) VALUES
    (1, '301', 'homeroom301'), (1, '302', 'homeroom302'), (2, '201', 'homeroom301');
INSERT INTO school.subject (school_id, name) VALUES (1, '國文'), (1, '數學');
INSERT INTO school.section (class_id, subject_id, teacher) VALUES
    (1, 1, 'teacher1'), (2, 1, 'teacher2'), (1, 2, 'teacher2'), (3, 1, 'teacher2');
INSERT INTO school.student (school_id, number, name) VALUES
    (1, '1150101', '吳小明'), (1, '1150102', '周小華'), (1, '1150103', '鄭小美'),
    (1, '1150201', '許大同'), (1, '1150202', '謝文文'), (1, '1150203', '蔡一心');
INSERT INTO school.enrolment (class_id, student_id, seat) VALUES
    (1, 1, 1), (1, 2, 2), (1, 3, 3), (2, 4, 1), (2, 5, 2), (2, 6, 3), (3, 1, 1), (3, 2, 2);
INSERT INTO school.scheme (section_id, name) SELECT id, '平時與定期評量' FROM school.section;
-- Every section: 作業1 open, 期中考 handed in and locked.
INSERT INTO school.item (scheme_id, name, weight, position)
SELECT sc.id, v.name, v.weight, v.position
FROM school.scheme sc, (VALUES ('作業1', 40, 1), ('期中考', 60, 2)) AS v(name, weight, position);
INSERT INTO school.score (item_id, student_id, text, mark)
SELECT i.id, e.student_id, (70 + e.seat * 5)::text, 70 + e.seat * 5
FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
JOIN school.section s ON s.id = sc.section_id JOIN school.enrolment e ON e.class_id = s.class_id;
INSERT INTO school.comment (class_id, student_id, text)
SELECT class_id, student_id, '認真向學' FROM school.enrolment;
UPDATE school.item SET locked = true WHERE name = '期中考';
UPDATE school.term SET locked = true WHERE year = 114;
COMMIT;
