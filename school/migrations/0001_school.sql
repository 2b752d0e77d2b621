-- SPDX-License-Identifier: MIT
-- The school database: a school's terms, classes, subjects, sections (a teacher's subject in a
-- class), students and their enrolment, each section's scheme of items, the scores (the text
-- as typed, its mark, a version), the homeroom teacher's comments, and the history of every
-- change. Run by a superuser, inside the transaction school-migrate opens.
--
-- Roles. Every person logs in as a role of their own and is a member of one or more groups:
--   teacher   reads and writes the scores of the sections they teach
--   導師       (homeroom) reads every subject of the class they lead and writes its comments
--   教務處     (office) reads everything, locks and unlocks items and terms, exports
--   admin     people, classes, subjects, sections, students, enrolment, schemes
-- Who someone is comes from session_user alone: nothing a session can SET changes it.
-- Two roles that nobody logs in as and nobody is a member of hold the objects:
--   school_owner  owns the tables; row-level security is forced on it too
--   school_guard  owns the functions the policies and triggers call (SECURITY DEFINER,
--                 search_path fixed), may read every row (BYPASSRLS) and may append to the
--                 history; it has no other right to write.

DO $$
DECLARE
    r text;
BEGIN
    FOREACH r IN ARRAY ARRAY['school_owner', 'teacher', '導師', '教務處', 'admin'] LOOP
        IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = r) THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', r);
        END IF;
    END LOOP;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'school_guard') THEN
        CREATE ROLE school_guard NOLOGIN BYPASSRLS;
    END IF;
END
$$;

CREATE SCHEMA school AUTHORIZATION school_owner;
REVOKE ALL ON SCHEMA school FROM PUBLIC;
GRANT USAGE ON SCHEMA school TO teacher, "導師", "教務處", admin, school_guard;

CREATE TABLE school.schema_version (
    version integer PRIMARY KEY,
    name text NOT NULL,
    applied_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE school.school (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text NOT NULL CHECK (name <> '')
);

-- The people: one row per login role.
CREATE TABLE school.person (
    login name PRIMARY KEY,
    school_id bigint NOT NULL REFERENCES school.school,
    display_name text NOT NULL CHECK (display_name <> '')
);

CREATE TABLE school.term (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    school_id bigint NOT NULL REFERENCES school.school,
    year integer NOT NULL CHECK (year BETWEEN 1 AND 999),
    half text NOT NULL CHECK (half IN ('上', '下')),
    locked boolean NOT NULL DEFAULT false,
    UNIQUE (school_id, year, half)
);

CREATE TABLE school.class (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    term_id bigint NOT NULL REFERENCES school.term,
    name text NOT NULL CHECK (name <> ''),
    homeroom name REFERENCES school.person,
    UNIQUE (term_id, name)
);

CREATE TABLE school.subject (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    school_id bigint NOT NULL REFERENCES school.school,
    name text NOT NULL CHECK (name <> ''),
    UNIQUE (school_id, name)
);

-- A teacher's subject in a class.
CREATE TABLE school.section (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    class_id bigint NOT NULL REFERENCES school.class,
    subject_id bigint NOT NULL REFERENCES school.subject,
    teacher name REFERENCES school.person,
    UNIQUE (class_id, subject_id)
);

CREATE TABLE school.student (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    school_id bigint NOT NULL REFERENCES school.school,
    number text NOT NULL CHECK (number <> ''),
    name text NOT NULL,
    UNIQUE (school_id, number)
);

CREATE TABLE school.enrolment (
    class_id bigint NOT NULL REFERENCES school.class,
    student_id bigint NOT NULL REFERENCES school.student,
    seat integer NOT NULL CHECK (seat >= 1),
    PRIMARY KEY (class_id, student_id),
    UNIQUE (class_id, seat)
);

CREATE TABLE school.scheme (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    section_id bigint NOT NULL UNIQUE REFERENCES school.section,
    name text NOT NULL
);

CREATE TABLE school.item (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    scheme_id bigint NOT NULL REFERENCES school.scheme,
    name text NOT NULL CHECK (name <> ''),
    weight numeric NOT NULL DEFAULT 0 CHECK (weight >= 0),
    position integer NOT NULL DEFAULT 0,
    locked boolean NOT NULL DEFAULT false
);
CREATE INDEX ON school.item (scheme_id);
CREATE INDEX ON school.section (teacher);
CREATE INDEX ON school.class (homeroom);

-- A student's score on an item: the text as the teacher typed it, its mark as the class book
-- reads the text (null when it holds no number), and a version the server raises on every
-- change, for the client's checks.
CREATE TABLE school.score (
    item_id bigint NOT NULL REFERENCES school.item,
    student_id bigint NOT NULL REFERENCES school.student,
    text text NOT NULL DEFAULT '',
    mark numeric,
    version bigint NOT NULL DEFAULT 1,
    PRIMARY KEY (item_id, student_id)
);
CREATE INDEX ON school.score (student_id);

CREATE TABLE school.comment (
    class_id bigint NOT NULL,
    student_id bigint NOT NULL,
    text text NOT NULL DEFAULT '',
    version bigint NOT NULL DEFAULT 1,
    PRIMARY KEY (class_id, student_id),
    FOREIGN KEY (class_id, student_id) REFERENCES school.enrolment
);

-- Every change to every table above, appended by a trigger: who (the login role), when, the
-- row before and after. Nobody may change or remove a row of it.
CREATE TABLE school.history (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    at timestamptz NOT NULL DEFAULT clock_timestamp(),
    who name NOT NULL,
    tab name NOT NULL,
    op text NOT NULL CHECK (op IN ('INSERT', 'UPDATE', 'DELETE')),
    section_id bigint,
    class_id bigint,
    old jsonb,
    new jsonb
);
CREATE INDEX ON school.history (section_id);
CREATE INDEX ON school.history (class_id);
-- A cell's history, as the window asks for it.
CREATE INDEX ON school.history (((coalesce(new, old)->>'item_id')), ((coalesce(new, old)->>'student_id')))
    WHERE tab = 'score';

-- Membership, looked up as the guard so that the policies that call these never recurse.
-- The policies ask "is the row's key among the login's", with the set in a subquery: the
-- server computes it once a statement, not once a row (and each group test once a set).

CREATE FUNCTION school.is_office() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT pg_has_role(session_user, '教務處', 'MEMBER') $$;

CREATE FUNCTION school.is_admin() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT pg_has_role(session_user, 'admin', 'MEMBER') $$;

-- The sections the login teaches, as a member of teacher.
CREATE FUNCTION school.taught_sections() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.section
        WHERE teacher = session_user AND pg_has_role(session_user, 'teacher', 'MEMBER');
END
$$;

-- The classes the login leads, as a member of 導師.
CREATE FUNCTION school.led_classes() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.class
        WHERE homeroom = session_user AND pg_has_role(session_user, '導師', 'MEMBER');
END
$$;

-- The sections whose scores the login reads: their own, every one of the classes they lead,
-- all of them for the office.
CREATE FUNCTION school.readable_sections() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.section
        WHERE (SELECT school.is_office()) OR id IN (SELECT school.taught_sections())
           OR class_id IN (SELECT school.led_classes());
END
$$;

-- The classes whose students and comments the login sees: those they lead or teach in, all
-- of them for the office and admin.
CREATE FUNCTION school.seen_classes() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.class
        WHERE (SELECT school.is_office() OR school.is_admin()) OR id IN (SELECT school.led_classes())
           OR id IN (SELECT class_id FROM school.section WHERE id IN (SELECT school.taught_sections()));
END
$$;

CREATE FUNCTION school.seen_students() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.student WHERE (SELECT school.is_office() OR school.is_admin())
        UNION
        SELECT student_id FROM school.enrolment WHERE class_id IN (SELECT school.seen_classes());
END
$$;

-- The schemes the login sees (admin: all of them) and shapes (their own sections').
CREATE FUNCTION school.seen_schemes() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.scheme
        WHERE (SELECT school.is_admin()) OR section_id IN (SELECT school.readable_sections());
END
$$;

CREATE FUNCTION school.taught_schemes() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT id FROM school.scheme WHERE section_id IN (SELECT school.taught_sections());
END
$$;

-- The items whose scores the login reads, and writes.
CREATE FUNCTION school.readable_items() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
        WHERE sc.section_id IN (SELECT school.readable_sections());
END
$$;

CREATE FUNCTION school.taught_items() RETURNS SETOF bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY
    SELECT i.id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
        WHERE sc.section_id IN (SELECT school.taught_sections());
END
$$;

CREATE FUNCTION school.section_of_scheme(p_scheme bigint) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT section_id FROM school.scheme WHERE id = p_scheme $$;

CREATE FUNCTION school.section_of_item(p_item bigint) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT sc.section_id FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
    WHERE i.id = p_item
$$;

CREATE FUNCTION school.class_of_section(p_section bigint) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT class_id FROM school.section WHERE id = p_section $$;

CREATE FUNCTION school.enrolled(p_student bigint, p_class bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT FROM school.enrolment e WHERE e.student_id = p_student AND e.class_id = p_class)
$$;

-- A locked term refuses every change to what belongs to it, and a locked item every change to
-- its scores; an item or term may only be unlocked (or locked) by a change of its lock alone.
CREATE FUNCTION school.term_locked_for_class(p_class bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT t.locked FROM school.class c JOIN school.term t ON t.id = c.term_id
                     WHERE c.id = p_class), false)
$$;

CREATE FUNCTION school.refuse_locked() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    j jsonb;
    class bigint;
    item_locked boolean;
BEGIN
    FOREACH j IN ARRAY CASE TG_OP WHEN 'INSERT' THEN ARRAY[to_jsonb(NEW)]
                                  WHEN 'DELETE' THEN ARRAY[to_jsonb(OLD)]
                                  ELSE ARRAY[to_jsonb(OLD), to_jsonb(NEW)] END LOOP
        item_locked := false;
        CASE TG_TABLE_NAME
        WHEN 'score' THEN
            SELECT s.class_id, i.locked INTO class, item_locked
            FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
            JOIN school.section s ON s.id = sc.section_id WHERE i.id = (j->>'item_id')::bigint;
        WHEN 'item' THEN
            class := school.class_of_section(school.section_of_scheme((j->>'scheme_id')::bigint));
            -- A locked item's own update is judged by refuse_locked_item (unlocking is one).
            item_locked := TG_OP = 'DELETE' AND (j->>'locked')::boolean;
        WHEN 'scheme' THEN
            class := school.class_of_section((j->>'section_id')::bigint);
        WHEN 'class' THEN
            class := (j->>'id')::bigint;
        ELSE
            class := (j->>'class_id')::bigint;
        END CASE;
        IF school.term_locked_for_class(class) THEN
            RAISE EXCEPTION 'term locked: 這個學期已鎖定，不能修改 (the term is locked)'
                USING ERRCODE = 'SL001';
        END IF;
        IF item_locked THEN
            RAISE EXCEPTION 'item locked: 這個項目已鎖定，不能修改 (the item is locked)'
                USING ERRCODE = 'SL002';
        END IF;
    END LOOP;
    RETURN coalesce(NEW, OLD);
END
$$;

-- An item's lock: only the lock itself may change while it is set, and only the office may
-- set or clear it (its column privilege); a term's likewise.
CREATE FUNCTION school.refuse_locked_item() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF OLD.locked AND NEW.locked THEN
        RAISE EXCEPTION 'item locked: 這個項目已鎖定，不能修改 (the item is locked)'
            USING ERRCODE = 'SL002';
    END IF;
    IF OLD.locked <> NEW.locked AND (to_jsonb(OLD) - 'locked') <> (to_jsonb(NEW) - 'locked') THEN
        RAISE EXCEPTION 'lock alone: 鎖定或解除時不能同時修改別的欄位 (change the lock alone)'
            USING ERRCODE = 'SL003';
    END IF;
    RETURN NEW;
END
$$;

CREATE FUNCTION school.refuse_locked_term() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF TG_OP = 'DELETE' AND OLD.locked OR TG_OP = 'UPDATE' AND OLD.locked AND NEW.locked THEN
        RAISE EXCEPTION 'term locked: 這個學期已鎖定，不能修改 (the term is locked)'
            USING ERRCODE = 'SL001';
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.locked <> NEW.locked
       AND (to_jsonb(OLD) - 'locked') <> (to_jsonb(NEW) - 'locked') THEN
        RAISE EXCEPTION 'lock alone: 鎖定或解除時不能同時修改別的欄位 (change the lock alone)'
            USING ERRCODE = 'SL003';
    END IF;
    RETURN coalesce(NEW, OLD);
END
$$;

-- A score's and a comment's version rises by one on every change, whatever the change says.
CREATE FUNCTION school.next_version() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        NEW.version := 1;
    ELSE
        NEW.version := OLD.version + 1;
    END IF;
    RETURN NEW;
END
$$;

-- The history row of a change, and a notice on the channel school_changes naming the table,
-- the section or class and the row's key (never its contents: a listener reads the row
-- itself, through the policies).
CREATE FUNCTION school.record_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    j jsonb;
    section bigint;
    class bigint;
BEGIN
    IF TG_OP = 'DELETE' THEN j := to_jsonb(OLD); ELSE j := to_jsonb(NEW); END IF;
    CASE TG_TABLE_NAME
    WHEN 'score' THEN
        section := school.section_of_item((j->>'item_id')::bigint);
    WHEN 'item' THEN
        section := school.section_of_scheme((j->>'scheme_id')::bigint);
    WHEN 'scheme' THEN
        section := (j->>'section_id')::bigint;
    WHEN 'section' THEN
        section := (j->>'id')::bigint;
    WHEN 'class' THEN
        class := (j->>'id')::bigint;
    ELSE
        class := (j->>'class_id')::bigint;
    END CASE;
    IF section IS NOT NULL THEN
        class := school.class_of_section(section);
    END IF;
    INSERT INTO school.history (who, tab, op, section_id, class_id, old, new)
    VALUES (session_user, TG_TABLE_NAME, TG_OP, section, class,
            CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END,
            CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END);
    PERFORM pg_notify('school_changes', jsonb_build_object(
        'table', TG_TABLE_NAME, 'section', section, 'class', class,
        'item', j->'item_id', 'student', j->'student_id')::text);
    RETURN NULL;
END
$$;

CREATE FUNCTION school.refuse_history_change() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION 'history is append-only: 修改紀錄不能更改或刪除 (the history cannot be changed)'
        USING ERRCODE = 'SL004';
END
$$;

CREATE TRIGGER refuse_locked BEFORE INSERT OR UPDATE OR DELETE ON school.score
    FOR EACH ROW EXECUTE FUNCTION school.refuse_locked();
CREATE TRIGGER refuse_locked_item BEFORE UPDATE ON school.item
    FOR EACH ROW EXECUTE FUNCTION school.refuse_locked_item();
CREATE TRIGGER refuse_locked_term BEFORE UPDATE OR DELETE ON school.term
    FOR EACH ROW EXECUTE FUNCTION school.refuse_locked_term();
CREATE TRIGGER next_version BEFORE INSERT OR UPDATE ON school.score
    FOR EACH ROW EXECUTE FUNCTION school.next_version();
CREATE TRIGGER next_version BEFORE INSERT OR UPDATE ON school.comment
    FOR EACH ROW EXECUTE FUNCTION school.next_version();
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['item', 'scheme', 'section', 'enrolment', 'comment', 'class'] LOOP
        EXECUTE format('CREATE TRIGGER refuse_locked BEFORE INSERT OR UPDATE OR DELETE
                        ON school.%I FOR EACH ROW EXECUTE FUNCTION school.refuse_locked()', t);
    END LOOP;
    FOREACH t IN ARRAY ARRAY['school', 'person', 'term', 'class', 'subject', 'section', 'student',
                             'enrolment', 'scheme', 'item', 'score', 'comment'] LOOP
        EXECUTE format('CREATE TRIGGER record_change AFTER INSERT OR UPDATE OR DELETE
                        ON school.%I FOR EACH ROW EXECUTE FUNCTION school.record_change()', t);
    END LOOP;
END
$$;
CREATE TRIGGER append_only BEFORE UPDATE OR DELETE ON school.history
    FOR EACH ROW EXECUTE FUNCTION school.refuse_history_change();
CREATE TRIGGER append_only_truncate BEFORE TRUNCATE ON school.history
    FOR EACH STATEMENT EXECUTE FUNCTION school.refuse_history_change();

-- Privileges: what each group may do at all; the policies below then choose the rows.
GRANT SELECT ON school.schema_version, school.school, school.person, school.term,
    school.class, school.subject, school.section
    TO teacher, "導師", "教務處", admin;
GRANT SELECT ON school.student, school.enrolment, school.scheme, school.item
    TO teacher, "導師", "教務處", admin;
GRANT SELECT ON school.score TO teacher, "導師", "教務處";
GRANT SELECT ON school.comment TO teacher, "導師", "教務處";
GRANT SELECT ON school.history TO teacher, "導師", "教務處", admin;
GRANT INSERT, UPDATE (text, mark), DELETE ON school.score TO teacher;
GRANT INSERT, UPDATE (text), DELETE ON school.comment TO "導師";
GRANT INSERT, UPDATE (name, weight, position), DELETE ON school.item TO teacher, admin;
GRANT INSERT, UPDATE (name), DELETE ON school.scheme TO teacher, admin;
GRANT UPDATE (locked) ON school.item, school.term TO "教務處";
GRANT INSERT, UPDATE (display_name), DELETE ON school.person TO admin;
GRANT INSERT, UPDATE (year, half), DELETE ON school.term TO admin;
GRANT INSERT, UPDATE (name, homeroom), DELETE ON school.class TO admin;
GRANT INSERT, UPDATE (name), DELETE ON school.subject TO admin;
GRANT INSERT, UPDATE (teacher), DELETE ON school.section TO admin;
GRANT INSERT, UPDATE (number, name), DELETE ON school.student TO admin;
GRANT INSERT, UPDATE (seat), DELETE ON school.enrolment TO admin;
GRANT SELECT ON ALL TABLES IN SCHEMA school TO school_guard;
GRANT INSERT ON school.history TO school_guard;

-- Row-level security on every table, the owner included.
DO $$
DECLARE
    t text;
BEGIN
    FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = 'school' LOOP
        EXECUTE format('ALTER TABLE school.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE school.%I FORCE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE school.%I OWNER TO school_owner', t);
    END LOOP;
END
$$;

-- The school's frame: every member of a group reads it; admin writes it.
CREATE POLICY everyone_reads ON school.schema_version FOR SELECT
    TO teacher, "導師", "教務處", admin USING (true);
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['school', 'person', 'term', 'class', 'subject', 'section'] LOOP
        EXECUTE format('CREATE POLICY everyone_reads ON school.%I FOR SELECT
                        TO teacher, "導師", "教務處", admin USING (true)', t);
    END LOOP;
    FOREACH t IN ARRAY ARRAY['person', 'term', 'class', 'subject', 'section', 'student',
                             'enrolment', 'scheme', 'item'] LOOP
        EXECUTE format('CREATE POLICY admin_inserts ON school.%I FOR INSERT TO admin
                        WITH CHECK ((SELECT school.is_admin()))', t);
        EXECUTE format('CREATE POLICY admin_updates ON school.%I FOR UPDATE TO admin
                        USING ((SELECT school.is_admin())) WITH CHECK ((SELECT school.is_admin()))', t);
        EXECUTE format('CREATE POLICY admin_deletes ON school.%I FOR DELETE TO admin
                        USING ((SELECT school.is_admin()))', t);
    END LOOP;
END
$$;
CREATE POLICY office_locks ON school.term FOR UPDATE TO "教務處"
    USING ((SELECT school.is_office())) WITH CHECK ((SELECT school.is_office()));

CREATE POLICY seen ON school.student FOR SELECT TO teacher, "導師", "教務處", admin
    USING (id IN (SELECT school.seen_students()));
CREATE POLICY seen ON school.enrolment FOR SELECT TO teacher, "導師", "教務處", admin
    USING (class_id IN (SELECT school.seen_classes()));
CREATE POLICY seen ON school.scheme FOR SELECT TO teacher, "導師", "教務處", admin
    USING (id IN (SELECT school.seen_schemes()));
CREATE POLICY seen ON school.item FOR SELECT TO teacher, "導師", "教務處", admin
    USING (scheme_id IN (SELECT school.seen_schemes()));

-- A teacher shapes the scheme of their own sections.
CREATE POLICY own_section ON school.scheme FOR ALL TO teacher
    USING (section_id IN (SELECT school.taught_sections()))
    WITH CHECK (section_id IN (SELECT school.taught_sections()));
CREATE POLICY own_section ON school.item FOR ALL TO teacher
    USING (scheme_id IN (SELECT school.taught_schemes()))
    WITH CHECK (scheme_id IN (SELECT school.taught_schemes()));
CREATE POLICY office_locks ON school.item FOR UPDATE TO "教務處"
    USING ((SELECT school.is_office())) WITH CHECK ((SELECT school.is_office()));

-- Scores: read by whoever reads the section, written by its teacher alone, for students of
-- the section's class.
CREATE POLICY reads ON school.score FOR SELECT TO teacher, "導師", "教務處"
    USING (item_id IN (SELECT school.readable_items()));
CREATE POLICY own_section ON school.score FOR ALL TO teacher
    USING (item_id IN (SELECT school.taught_items()))
    WITH CHECK (item_id IN (SELECT school.taught_items())
                AND school.enrolled(student_id, school.class_of_section(
                                                    school.section_of_item(item_id))));

-- Comments: read by the class's homeroom teacher and its subject teachers and the office,
-- written by the homeroom teacher.
CREATE POLICY reads ON school.comment FOR SELECT TO teacher, "導師", "教務處"
    USING (class_id IN (SELECT school.seen_classes()));
CREATE POLICY own_class ON school.comment FOR ALL TO "導師"
    USING (class_id IN (SELECT school.led_classes()))
    WITH CHECK (class_id IN (SELECT school.led_classes()));

-- History: the office and admin read all of it, a teacher what concerns the sections and
-- classes they may read. Nobody's policy lets them write it: the trigger writes as the guard.
CREATE POLICY reads ON school.history FOR SELECT TO teacher, "導師", "教務處", admin
    USING ((SELECT school.is_office() OR school.is_admin())
           OR section_id IN (SELECT school.readable_sections())
           OR (section_id IS NULL AND class_id IN (SELECT school.seen_classes())));

-- The functions run as the guard; the guard's own rows pass no policy it would need.
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
             JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'school' LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO school_guard', f);
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO teacher, "導師", "教務處", admin', f);
    END LOOP;
END
$$;
